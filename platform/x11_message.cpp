// X events turned into messages, and messages between processes. Sent messages, and the focus, size and
// destroy notices (which Win32 also sends, from inside the call that caused them, rather than posts),
// run the window procedure at once; the rest goes into the queue (queue.cpp).
#include <poll.h>

#include <X11/Xutil.h>

#include <cstdio>

#include "platform/x11_internal.h"

namespace platform::x11 {

using namespace win32;

namespace {

// The atom that names a message travelling between processes; interned on first use, as any message may
// travel.
Atom message_atom(UINT msg) {
    State& s = state();
    if (msg == WM_CLOSE) return s.atoms.wm_close;
    if (s.dpy == nullptr) return None;
    auto it = s.message_atoms.find(msg);
    if (it != s.message_atoms.end()) return it->second;
    char name[32];
    std::snprintf(name, sizeof name, "WIN32_MSG_%04X", msg);
    const Atom a = XInternAtom(s.dpy, name, False);
    s.message_atoms.emplace(msg, a);
    return a;
}

void handle_client_message(XClientMessageEvent& ev) {
    const HWND hwnd = to_hwnd(ev.window);
    if (own(hwnd) == nullptr || ev.format != 32) return;
    if (ev.message_type == atoms().wm_protocols) {
        if (static_cast<Atom>(ev.data.l[0]) == atoms().wm_delete_window) post_own(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    const UINT msg = static_cast<UINT>(ev.data.l[0]);
    if (ev.message_type != message_atom(msg)) return;
    const auto wParam = static_cast<WPARAM>(ev.data.l[1]);
    const auto lParam = static_cast<LPARAM>(ev.data.l[2]);
    if (ev.data.l[3] == 1) send_own(hwnd, msg, wParam, lParam);
    else post_own(hwnd, msg, wParam, lParam);
}

void handle_configure(XConfigureEvent& ev) {
    const HWND hwnd = to_hwnd(ev.window);
    WindowData* w = own(hwnd);
    if (w == nullptr || ev.serial < w->config_serial) return;  // answers an older request of ours
    if (!w->managed() && !ev.send_event) {
        w->x = ev.x;
        w->y = ev.y;
    }
    const int width = static_cast<unsigned>(ev.width) == x_extent(w->width) ? w->width : ev.width;
    const int height = static_cast<unsigned>(ev.height) == x_extent(w->height) ? w->height : ev.height;
    if (width == w->width && height == w->height) return;
    w->width = width;
    w->height = height;
    send_own(hwnd, WM_SIZE, 0, MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
}

void handle_event(XEvent& ev) {
    note_wm_event(ev);
    if (note_root_event(ev)) return;
    switch (ev.type) {
        case Expose:
            if (WindowData* w = own(to_hwnd(ev.xexpose.window))) w->paint_pending = true;
            break;
        case ConfigureNotify: handle_configure(ev.xconfigure); break;
        case MapNotify:
            if (WindowData* w = own(to_hwnd(ev.xmap.window))) {
                w->mapped = true;
                on_window_mapped();
            }
            break;
        case UnmapNotify:
            if (WindowData* w = own(to_hwnd(ev.xunmap.window))) w->mapped = false;
            break;
        case DestroyNotify: destroy_own(to_hwnd(ev.xdestroywindow.window), true); break;
        case FocusIn:
        case FocusOut: state().focus_dirty = true; break;
        case KeyPress: handle_key(ev.xkey, true); break;
        case KeyRelease: handle_key(ev.xkey, false); break;
        case ButtonPress: handle_button(ev.xbutton, true); break;
        case ButtonRelease: handle_button(ev.xbutton, false); break;
        case MotionNotify: handle_motion(ev.xmotion); break;
        case ClientMessage: handle_client_message(ev.xclient); break;
        case MappingNotify: XRefreshKeyboardMapping(&ev.xmapping); break;
        default: break;
    }
}

}  // namespace

bool may_hold_unread_events() {
    Display* dpy = display();
    if (dpy == nullptr) return false;
    return state().quiet_since != NextRequest(dpy) || QLength(dpy) > 0;
}

void read_events(bool read_connection) {
    Display* dpy = display();
    if (dpy == nullptr) return;
    State& s = state();
    watch_root_for_topmost();
    while (read_connection && XPending(dpy) > 0) {
        XEvent ev;
        XPeekEvent(dpy, &ev);
        // A key press that could not keep what it types waits, and the events after it, in Xlib's queue
        // until TranslateMessage has taken some of the text before it: a burst of keys is never cut.
        if (ev.type == KeyPress && !room_for_key()) break;
        XNextEvent(dpy, &ev);
        if (filter_input(ev)) continue;
        handle_event(ev);
    }
    const unsigned long drained = NextRequest(dpy);
    if (state().focus_dirty) {
        state().focus_dirty = false;
        refresh_focus();
    }
    apply_pending_focus();
    restack_topmost_if_covered();
    // Everything has been read (or, left unread, waits where the next wait sees it), unless what followed
    // asked the server (or ran a window procedure, which it does only after asking).
    if (NextRequest(dpy) == drained) s.drained_at = drained;
}

bool wait_for_events(const timespec* timeout) {
    Display* dpy = display();
    if (dpy == nullptr) return false;
    State& s = state();
    s.quiet_since.reset();
    // Xlib's flush also reads what has arrived; right after read_events, with no request since, both are
    // done already.
    if (s.drained_at != NextRequest(dpy)) XFlush(dpy);
    s.drained_at.reset();
    if (XEventsQueued(dpy, QueuedAlready) > 0) return true;
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    if (ppoll(&pfd, 1, timeout, nullptr) == 0) s.quiet_since = NextRequest(dpy);
    return true;
}

// To another process's window: a ClientMessage with no event mask, which X delivers to the window's
// creator. data.l[3] tells a sent message (run at once there) from a posted one (queued there).
bool send_to_other_process(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool posted) {
    Display* dpy = display();
    if (dpy == nullptr || hwnd == 0) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = to_window(hwnd);
    ev.xclient.message_type = message_atom(msg);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(msg);
    ev.xclient.data.l[1] = wParam;
    ev.xclient.data.l[2] = lParam;
    ev.xclient.data.l[3] = posted ? 0 : 1;
    ErrorTrap trap;
    Status ok = XSendEvent(dpy, to_window(hwnd), False, NoEventMask, &ev);
    return ok != 0 && !trap.failed();
}

bool invalidate_other_window(HWND hwnd) {
    Display* dpy = display();
    if (dpy == nullptr) return false;
    ErrorTrap trap;
    XClearArea(dpy, to_window(hwnd), 0, 0, 0, 0, True);
    return !trap.failed();
}

}  // namespace platform::x11
