// The display connection's life: whether this process reaches its display (for a program that must say
// why it cannot start), and the end of the connection.
#pragma once

#include <string>

namespace platform {

// Opens the display connection when it is not open yet. Empty once it is open; otherwise why not, naming
// the display that was tried: `cannot open display ":5"`, `cannot open display "" (DISPLAY is not set)`.
std::string display_problem();

// Lets go of everything the platform holds: this process's windows are destroyed (their procedures hear
// WM_DESTROY and WM_NCDESTROY), GL contexts, fonts and the display connection are released, and the
// message queue and timers are emptied. The next call that needs the display opens it again, as the first
// did. Handles given out before mean nothing afterwards; procedure handles (ProcHandle) stay valid.
void terminate();

}  // namespace platform
