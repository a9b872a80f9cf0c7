// Module FareGösterGizle: hides and shows the mouse cursor through the display counter. The two do not
// pair up by themselves: every hide needs its own show.
#pragma once

namespace FareGösterGizle {

void hide_mouse_cursor();  // lowers the display counter by one
void show_mouse_cursor();  // raises it by one

}  // namespace FareGösterGizle
