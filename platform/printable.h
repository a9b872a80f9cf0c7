// Text from outside the program (the environment, settings, file names) on its way to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` as it may be printed on standard error: every control character (C0, DEL, and C1 written in
// UTF-8) and every byte that is not part of well-formed UTF-8 is written as \xNN, so no setting can move
// the cursor, clear the screen or start a line of its own. Printable text, UTF-8 letters included, stays
// as it is; so does '\' (paths such as C:\Sembrid keep their look).
std::string printable(std::string_view text);

}  // namespace platform
