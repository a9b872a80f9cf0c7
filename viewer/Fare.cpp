/*
 * Holds the last read cursor position and moves the cursor through GLdeklarace's platform calls.
 */
#include "viewer/Fare.h"

#include "viewer/GLdeklarace.h"

namespace Fare {

win32::POINT cursor_point;

void read_cursor_pos() { GLdeklarace::GetCursorPos(&cursor_point); }

void move_cursor_to(std::int32_t& x, std::int32_t& y) { GLdeklarace::SetCursorPos(x, y); }

}  // namespace Fare
