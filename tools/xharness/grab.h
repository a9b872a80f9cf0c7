// Pixels read back from the server (XGetImage), for checking what a program drew.
#pragma once

#include "tools/xharness/image.h"
#include "tools/xharness/x11_types.h"

namespace xharness {

// XGetImage of a rectangle of the root or any window, in that window's coordinates. An empty Image when
// the window is gone, unviewable, or the rectangle does not lie inside it (no X error escapes).
Image grab(Display* display, Window window, int x, int y, int width, int height);
Image grab_window(Display* display, Window window);  // the whole window

}  // namespace xharness
