// Keys, buttons and pointer moves sent as if by the user (the XTest extension).
#pragma once

#include <X11/keysym.h>  // XK_F10 and friends for key_tap

#include "tools/xharness/x11_types.h"

namespace xharness {

// XTest input, flushed and synced so the server has it when these return. False when the keysym has no
// key code in the server's keymap or XTest is missing.
bool key_tap(Display* display, KeySym key, unsigned modifiers_keysym = 0);
void move_pointer(Display* display, int x, int y);     // screen coordinates
void button_click(Display* display, unsigned button);  // 1-3 buttons, 4/5 one wheel notch up/down

}  // namespace xharness
