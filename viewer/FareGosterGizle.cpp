#include "viewer/FareGosterGizle.h"

#include "viewer/GLdeklarace.h"

namespace FareGösterGizle {

void hide_mouse_cursor() { GLdeklarace::ShowCursor(0); }

// Any non-zero flag shows; -1 is the true value this module has always passed.
void show_mouse_cursor() { GLdeklarace::ShowCursor(-1); }

}  // namespace FareGösterGizle
