// Keyboard focus and the active window: which of our windows holds the X input focus, the messages sent
// when that changes, and focus requests that wait for a window to be mapped.
#include "platform/impl.h"
#include "platform/x11_internal.h"

namespace platform::x11 {

using namespace win32;

namespace {

// The X input focus: a window, None or PointerRoot (None when there is no display). One round trip.
Window x_input_focus() {
    Display* dpy = display();
    if (dpy == nullptr) return None;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    return focus;
}

// The X input focus as one of our windows, or 0.
HWND own_focus(Window focus) {
    if (focus == None || focus == PointerRoot) return 0;
    const HWND h = to_hwnd(focus);
    return own(h) != nullptr ? h : 0;
}

bool ours_or_free(Window focus) {
    return focus == None || focus == PointerRoot || focus == root() || own(to_hwnd(focus)) != nullptr;
}

}  // namespace

bool focus_is_ours_or_free() { return display() != nullptr && ours_or_free(x_input_focus()); }

namespace {

// Sends WM_ACTIVATE / WM_KILLFOCUS / WM_SETFOCUS for the change from the focus we knew to `new_focus`.
void apply_focus(HWND new_focus) {
    auto& s = state().focus;
    const HWND new_active = new_focus != 0 ? own_top_level(new_focus) : 0;
    const HWND old_focus = s.focus;
    const HWND old_active = s.active;
    if (new_focus == old_focus && new_active == old_active) return;
    s.focus = new_focus;
    s.active = new_active;
    if (old_active != new_active && old_active != 0) send_own(old_active, WM_ACTIVATE, WA_INACTIVE, new_active);
    if (old_focus != new_focus && old_focus != 0) send_own(old_focus, WM_KILLFOCUS, new_focus, 0);
    if (old_active != new_active && new_active != 0) send_own(new_active, WM_ACTIVATE, WA_ACTIVE, old_active);
    if (old_focus != new_focus && new_focus != 0) send_own(new_focus, WM_SETFOCUS, old_focus, 0);
}

// Gives the window the X input focus and takes the change. The focus read back answers the request too, so
// learning whether it failed costs no round trip of its own.
void give_x_focus(HWND hwnd) {
    HWND now = 0;
    {
        ErrorTrap trap;
        XSetInputFocus(display(), to_window(hwnd), RevertToParent, CurrentTime);
        now = own_focus(x_input_focus());
        if (trap.failed()) return;
    }
    apply_focus(now);
}

void give_pending_focus() {
    auto& s = state().focus;
    if (s.pending == 0) return;
    if (own(s.pending) == nullptr) {
        s.pending = 0;
        return;
    }
    if (!is_viewable(to_window(s.pending))) return;
    const HWND target = s.pending;
    s.pending = 0;
    give_x_focus(target);
}

}  // namespace

void refresh_focus() { apply_focus(own_focus(x_input_focus())); }

// Activation on show waits for the next look at the queue, as the map itself does on X: the caller of
// ShowWindow finishes its own steps first (the toolkit raises Resize before Activate).
void focus_when_viewable(HWND hwnd) {
    auto& s = state().focus;
    s.check = true;
    // A focus request for a window inside this one is already waiting: that one wins.
    if (s.pending != 0 && s.pending != hwnd && own_top_level(s.pending) == hwnd) return;
    if (s.focus != 0 && own_top_level(s.focus) == hwnd) return;
    s.pending = hwnd;
}

void on_window_mapped() { state().focus.check = true; }

void apply_pending_focus() {
    auto& s = state().focus;
    if (!s.check) return;
    s.check = false;
    give_pending_focus();
}

void forget_focus(HWND hwnd) {
    auto& s = state().focus;
    if (s.pending == hwnd) s.pending = 0;
    if (s.focus == hwnd) s.focus = 0;
    if (s.active == hwnd) s.active = 0;
}

}  // namespace platform::x11

namespace platform::impl {

using namespace x11;

// The focus as the focus events have told it: every change of the X input focus to, from or between our
// windows sends FocusIn or FocusOut to one of them, and the queue looks at the focus again after reading
// those. So another program taking the focus is seen at the next look at the queue, without asking the
// server on every call.
HWND GetActiveWindow() { return state().focus.active; }

HWND GetFocus() { return state().focus.focus; }

HWND SetFocus(HWND hwnd) {
    auto& s = state().focus;
    if (display() == nullptr) return 0;
    if (hwnd == 0) return s.focus;
    // Already there, with no request for elsewhere waiting (the common case: a timer that keeps the focus
    // on its picture): nothing to ask or look up. A window that had the focus and is gone no longer has it.
    if (hwnd == s.focus && s.pending == 0) return hwnd;
    if (own(hwnd) == nullptr) return 0;
    const HWND previous = s.focus;
    // The window's form is still being shown: the focus goes here instead once it can.
    const HWND top = own_top_level(hwnd);
    if (s.pending != 0 && top != 0 && own_top_level(s.pending) == top) {
        s.pending = hwnd;
        give_pending_focus();
        return previous;
    }
    // Already there (the common case: a timer that keeps the focus on its picture): nothing to ask.
    if (s.focus == hwnd) return previous;
    const Window x_focus = x_input_focus();
    // There already, but its focus events are still to be read.
    if (own_focus(x_focus) == hwnd) {
        apply_focus(hwnd);
        return previous;
    }
    // While another program's window holds the focus it stays there, as it does on Win32, where a
    // program in the background cannot take the focus back.
    if (!ours_or_free(x_focus)) return previous;
    if (is_viewable(to_window(hwnd))) {
        s.pending = 0;
        give_x_focus(hwnd);
    } else {
        s.pending = hwnd;
    }
    return previous;
}

}  // namespace platform::impl
