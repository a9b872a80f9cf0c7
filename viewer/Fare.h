// Module Fare: the screen cursor position that the mouse look works on.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace Fare {

// The cursor's screen position read at the end of the last mouse-look step (or the centre it was moved
// to); (0, 0) until the first read.
extern win32::POINT cursor_point;

// Reads the cursor's screen position into cursor_point; the platform's success flag is not looked at.
void read_cursor_pos();

// Moves the cursor to (x, y) in screen pixels; x and y are only read.
void move_cursor_to(std::int32_t& x, std::int32_t& y);

}  // namespace Fare
