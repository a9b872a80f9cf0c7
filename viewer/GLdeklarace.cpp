/*
 * Storage for the active-window latch, zero until something sets it.
 */
#include "viewer/GLdeklarace.h"

namespace GLdeklarace {

win32::HWND active_window_latch = 0;

}  // namespace GLdeklarace
