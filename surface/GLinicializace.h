// The OpenGL drawing surface: the pixel format of a drawing area, the fatal error box, a grey palette
// for palette displays, and the wheel hook that brings wheel messages of the drawing area to Form1.
#pragma once

#include <string>

#include "platform/win32.h"

namespace GLinicializace {

// Gives the device context a double-buffered RGBA format with 24 colour and 24 depth bits. Ends the
// program after the fatal error box when no format fits; an index beyond 16 bits raises ERR_OVERFLOW.
void request_pixel_format(win32::HDC dc);

// "Fatal Error: <message>" under the title "Fatal Error In <application title>", then the end.
[[noreturn]] void end_with_error_box(std::string message);

// Selects and realises a grey palette when the context's current format asks for one.
void build_grey_palette(win32::HDC dc);

// The procedure that hook_wheel replaced; 0 until it runs.
extern win32::LONG saved_wheel_proc;

void hook_wheel(win32::HWND& window);
void unhook_wheel(win32::HWND& window);
win32::LRESULT wheel_window_proc(win32::HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam);

}  // namespace GLinicializace
