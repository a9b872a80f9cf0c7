// Module GLdeklarace: the viewer's declarations of platform calls, which the cursor modules and the tour
// timer call through (the form's own files call the platform directly), and the window latched by the tour
// timer's active-window watch.
#pragma once

#include "platform/win32.h"

namespace GLdeklarace {

// user32-style calls of the viewer and its cursor modules.
using win32::GetActiveWindow;
using win32::GetCursorPos;
using win32::SetCursorPos;
using win32::SetWindowPos;
using win32::ShowCursor;
// gdi32 / WGL-style calls.
using win32::SwapBuffers;
using win32::wglCreateContext;
using win32::wglMakeCurrent;

// The first non-zero active window the tour timer saw; 0 until then, never cleared afterwards.
extern win32::HWND active_window_latch;

}  // namespace GLdeklarace
