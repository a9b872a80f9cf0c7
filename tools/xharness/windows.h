// Finding the windows of the program under test from another connection: top-level windows (also those
// inside window-manager frames), their titles, and whether they are on screen.
#pragma once

#include <string>
#include <vector>

#include "tools/xharness/x11_types.h"

namespace xharness {

// Children of the root window plus the client windows (those with WM_STATE) inside window-manager
// frames; mapped or not. Windows that vanish while being looked at are left out.
std::vector<Window> top_level_windows(Display* display);
// The first top-level window whose _NET_WM_NAME or WM_NAME equals title; 0 if none.
Window find_window_by_title(Display* display, const std::string& title);
std::string window_title(Display* display, Window window);  // _NET_WM_NAME, else WM_NAME, else ""
bool is_viewable(Display* display, Window window);          // false also for a window that is gone

}  // namespace xharness
