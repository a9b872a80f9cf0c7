// Where windows stand in the X server's stacking order, as another client sees it.
#pragma once

#include "tools/xharness/xharness.h"  // Display and Window, without Xlib's macros

namespace orv_test {

// The child of the root window that holds `window`: itself, or a window manager's frame around it; 0
// when the window is gone.
Window root_child_of(Display* display, Window window);

// The place among the root window's children of the one that holds `window`, bottom first; -1 when none.
int stacking_index(Display* display, Window window);

// Both windows are in the root's stack and `upper` stands above `lower`.
bool above(Display* display, Window upper, Window lower);

}  // namespace orv_test
