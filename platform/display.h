// Whether this process reaches its display, for a program that must say why it cannot start.
#pragma once

#include <string>

namespace platform {

// Opens the display connection when it is not open yet. Empty once it is open; otherwise why not, naming
// the display that was tried: `cannot open display ":5"`, `cannot open display "" (DISPLAY is not set)`.
std::string display_problem();

}  // namespace platform
