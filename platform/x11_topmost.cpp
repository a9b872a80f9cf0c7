// Topmost windows stay above ordinary windows of other programs, as in Win32's topmost band. Our own raises
// keep them above our other windows; while one is shown, the root window's structure events tell when
// another program's window maps, is raised or is circulated above them, and they are put back on top.
// Another program's window that is on top in X terms (override-redirect, or kept above or full screen by
// the window manager) is a topmost peer from the start, and one that puts itself back above ours twice
// becomes one: peers stay above ours, so a window that raises itself whenever it is covered (a screen
// locker, an on-screen display) is never fought. No polling: only those events make us look.
#include "platform/x11_internal.h"

namespace platform::x11 {

using namespace win32;

namespace {

// Ours go back above one window of another program at most this often between its mappings; when it comes
// back above them once more, it is a peer.
constexpr int kRestacksPerWindow = 2;

// One of our windows, topmost and shown.
bool shown_topmost(const WindowData* w) { return w != nullptr && w->topmost() && w->visible; }

bool is_structure_event(int type) {
    switch (type) {
        case CreateNotify:
        case DestroyNotify:
        case UnmapNotify:
        case MapNotify:
        case ReparentNotify:
        case ConfigureNotify:
        case GravityNotify:
        case CirculateNotify: return true;
        default: return false;
    }
}

// The child of the root window that holds `w`: `w` itself, or the frame a window manager put it in.
Window root_child_holding(Window w) {
    for (int depth_guard = 0; depth_guard < 64 && w != 0; ++depth_guard) {
        Window parent = 0;
        if (!query_tree(w, &parent)) return 0;
        if (parent == root()) return w;
        w = parent;
    }
    return 0;
}

// A child of the root that is not ours by id may still be a frame around one of our framed windows: one
// we show, or one still mapped. (Shown rather than mapped alone: the frame's MapNotify may be read before
// our window's own.)
bool holds_own_window(Window root_child) {
    for (HWND h : own_windows()) {
        WindowData* w = own(h);
        if (w != nullptr && w->managed() && (w->visible || w->mapped) && root_child_holding(to_window(h)) == root_child)
            return true;
    }
    return false;
}

// The window a window manager manages inside a child of the root: the child itself or a window in it
// that has WM_STATE; 0 when there is none. The caller holds a trap.
Window managed_client(Window root_child) {
    if (has_wm_state(root_child)) return root_child;
    for (Window w : children_of(root_child)) {
        if (has_wm_state(w)) return w;
    }
    return 0;
}

// Another program's window that stands above ours and is a topmost peer: on top in X terms (read once while
// it stays mapped), or it came back above ours after we went above it as often as we do. The caller holds
// a trap.
bool is_peer(Window root_child, const XWindowAttributes& attrs) {
    auto& other = state().topmost.others[root_child];
    if (!other.classified) {
        other.classified = true;
        const Window client = managed_client(root_child);
        other.peer = client != 0 ? wm_keeps_on_top(client) : attrs.override_redirect != False;
    }
    if (!other.peer && other.restacks >= kRestacksPerWindow) other.peer = true;
    return other.peer;
}

}  // namespace

void keep_topmost_above() {
    Display* dpy = display();
    for (HWND h : own_windows()) {
        if (shown_topmost(own(h))) XRaiseWindow(dpy, to_window(h));
    }
}

void watch_root_for_topmost() {
    Display* dpy = display();
    if (dpy == nullptr) return;
    bool wanted = false;
    for (HWND h : own_windows()) wanted = wanted || shown_topmost(own(h));
    auto& watch = state().topmost;
    if (wanted == watch.selected) return;
    watch.selected = wanted;
    watch.others.clear();  // unwatched, their unmapping would go unseen
    select_root_events();
    // What went above ours before the selection took effect sends no event: one look catches it.
    watch.look = wanted;
}

bool note_root_event(const XEvent& ev) {
    if (!is_structure_event(ev.type) || ev.xany.window != root() || root() == 0) return false;
    // Our own windows' changes (our raises among them) already reach us through the windows themselves
    // and never make us look, so our restacking cannot feed itself.
    auto& watch = state().topmost;
    // A window that is unmapped, mapped again or gone starts afresh.
    if (ev.type == MapNotify) watch.others.erase(ev.xmap.window);
    else if (ev.type == UnmapNotify) watch.others.erase(ev.xunmap.window);
    else if (ev.type == DestroyNotify) watch.others.erase(ev.xdestroywindow.window);
    else if (ev.type == ReparentNotify) watch.others.erase(ev.xreparent.window);
    Window moved = 0;
    if (ev.type == MapNotify) moved = ev.xmap.window;
    else if (ev.type == ConfigureNotify) moved = ev.xconfigure.window;
    else if (ev.type == CirculateNotify && ev.xcirculate.place == PlaceOnTop) moved = ev.xcirculate.window;
    if (moved == 0 || is_own_window(to_hwnd(moved))) return true;
    // A peer that moves or raises itself changes nothing between ours and ordinary windows.
    const auto known = watch.others.find(moved);
    if (known == watch.others.end() || !known->second.peer) watch.look = true;
    return true;
}

namespace {

// One look at the root's children; false when a window it used went away meanwhile (look again).
bool lift_topmost_above_others() {
    Display* dpy = display();
    ErrorTrap trap;
    const std::vector<Window> stack = children_of(root());  // bottom first
    // The lowest of our topmost windows that are children of the root; one inside a window manager's
    // frame is kept above by the window manager (_NET_WM_STATE_ABOVE).
    std::size_t lowest = stack.size();
    for (std::size_t i = 0; i < stack.size() && lowest == stack.size(); ++i) {
        if (shown_topmost(own(to_hwnd(stack[i])))) lowest = i;
    }
    // The highest visible ordinary window of another program above it; peers above it stay where they are.
    std::size_t cover = 0;
    for (std::size_t i = stack.size(); i-- > lowest + 1 && cover == 0;) {
        if (is_own_window(to_hwnd(stack[i]))) continue;
        XWindowAttributes attrs;
        if (XGetWindowAttributes(dpy, stack[i], &attrs) && attrs.map_state == IsViewable &&
            !holds_own_window(stack[i]) && !is_peer(stack[i], attrs))
            cover = i;
    }
    if (cover == 0) return !trap.failed();
    ++state().topmost.others[stack[cover]].restacks;
    // Our windows from there up to it go just above it, in their order: our topmost windows come out on
    // top of the other program's (and below the peers above it), and our windows that were above them stay
    // above them.
    Window below = stack[cover];
    for (std::size_t i = lowest; i < cover; ++i) {
        if (!is_own_window(to_hwnd(stack[i]))) continue;
        XWindowChanges changes{};
        changes.sibling = below;
        changes.stack_mode = Above;
        XConfigureWindow(dpy, stack[i], CWSibling | CWStackMode, &changes);
        below = stack[i];
    }
    return !trap.failed();
}

}  // namespace

void restack_topmost_if_covered() {
    auto& watch = state().topmost;
    if (!watch.look) return;
    watch.look = false;
    if (display() == nullptr || !watch.selected) return;
    // A window that goes away while we look spoils that look: look again, a few times at most.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (lift_topmost_above_others()) break;
    }
}

}  // namespace platform::x11
