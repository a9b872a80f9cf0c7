/*
 * Synthesizes keyboard, pointer-motion and button events through XTest on a given connection, and
 * each function ends with XSync so the server has handled the events before it returns.
 */
#include "tools/xharness/input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xharness {

bool key_tap(Display* display, KeySym key, unsigned modifiers_keysym) {
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) return false;
    KeyCode code = XKeysymToKeycode(display, key);
    KeyCode modifier = modifiers_keysym ? XKeysymToKeycode(display, modifiers_keysym) : 0;
    // A keysym that the server's keymap lacks maps to code 0. A tap whose modifier is asked for
    // but unmapped is refused rather than sent without that modifier.
    if (code == 0 || (modifiers_keysym && modifier == 0)) return false;
    if (modifier) XTestFakeKeyEvent(display, modifier, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (modifier) XTestFakeKeyEvent(display, modifier, False, CurrentTime);
    XSync(display, False);
    return true;
}

void move_pointer(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

void button_click(Display* display, unsigned button) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

}  // namespace xharness
