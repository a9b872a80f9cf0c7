#include "viewer/FareGosterGizle.h"

#include "viewer/GLdeklarace.h"

namespace FareGösterGizle {

void hide_mouse_cursor() { GLdeklarace::ShowCursor(0); }

// ShowCursor takes any non-zero flag as show; -1 is true with every bit set.
void show_mouse_cursor() { GLdeklarace::ShowCursor(-1); }

}  // namespace FareGösterGizle
