// Windows on the server: our own windows' creation, destruction, placement, visibility and titles, and
// what the same calls do to another program's window (map it, move it, read its title, reparent it).
// The records themselves are in windows.cpp, the window manager's properties in x11_wm.cpp, the search by
// title in x11_find.cpp and the keeping of topmost windows in x11_topmost.cpp.
#include <algorithm>
#include <cstring>

#include "platform/impl.h"
#include "platform/x11_internal.h"

namespace platform::x11 {

using namespace win32;

namespace {

// Selected on every window CreateWindowExA makes; StructureNotifyMask brings our own windows' map,
// configure and destroy notifications through the windows themselves.
constexpr long kEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | PointerMotionMask |
                            ButtonPressMask | ButtonReleaseMask | FocusChangeMask | EnterWindowMask;

// Drops all of one window's records after its WM_NCDESTROY; erase_own goes last because free_dc
// still reads the record through `w`, and a window that is already forgotten makes this a no-op.
void forget(HWND hwnd) {
    WindowData* w = own(hwnd);
    if (w == nullptr) return;
    forget_focus(hwnd);
    drop_timers(hwnd);
    purge_queue(hwnd);
    free_dc(*w);
    erase_own(hwnd);
}

// Moves and/or resizes one of our windows; WM_SIZE goes out at once when the client size changes, as
// Win32 sends it from inside the call.
void set_geometry(HWND hwnd, bool move, int x, int y, bool size, int width, int height) {
    // The window procedure may run inside WM_SIZE and destroy the window; callers therefore look
    // the record up again afterwards.
    WindowData* w = own(hwnd);
    Display* dpy = display();
    if (w == nullptr || dpy == nullptr) return;
    // Negative sizes become 0 before they are stored, so a request for -5 wide records 0 and
    // reports 0 in WM_SIZE.
    width = std::max(0, width);
    height = std::max(0, height);
    XWindowChanges changes{};
    unsigned mask = 0;
    if (move) {
        w->x = changes.x = x;
        w->y = changes.y = y;
        mask |= CWX | CWY;
    }
    // Only a real change of size sends WM_SIZE: resizing 100x50 to 100x50, or moving alone, still
    // configures the window but sends nothing.
    bool changed = false;
    if (size) {
        changed = width != w->width || height != w->height;
        w->width = width;
        w->height = height;
        changes.width = static_cast<int>(x_extent(width));
        changes.height = static_cast<int>(x_extent(height));
        mask |= CWWidth | CWHeight;
        // NextRequest gives the serial the XConfigureWindow below will carry, so it must be read
        // before that request goes out.
        w->config_serial = NextRequest(dpy);
    }
    // Neither move nor size asked for: no request and no size hints.
    if (mask == 0) return;
    XConfigureWindow(dpy, to_window(hwnd), mask, &changes);
    // The size hints are set after the record is updated, so they describe the new geometry.
    set_size_hints(*w);
    if (changed) {
        // The client size is packed with the width in the low word and the height in the high
        // word; the WORD casts keep only 16 bits of each.
        send_own(hwnd, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
    }
}

// Raising an ordinary window may cover our topmost ones, so they are all raised again afterwards;
// raising a topmost window needs no such step.
void raise(WindowData& w) {
    XRaiseWindow(display(), to_window(w.hwnd));
    if (!w.topmost()) keep_topmost_above();
}

// Shows or hides one of our windows. `activate`: a top-level window that is shown takes the input focus
// once it is viewable.
BOOL show_window(HWND hwnd, int cmd, bool activate) {
    WindowData* w = own(hwnd);
    Display* dpy = display();
    if (w == nullptr || dpy == nullptr) return FALSE;
    const BOOL was_visible = w->visible ? TRUE : FALSE;
    Window win = to_window(hwnd);
    if (cmd == SW_HIDE) {
        // Hiding a hidden window sends nothing and returns FALSE.
        if (!w->visible) return was_visible;
        w->visible = false;
        // XWithdrawWindow also tells the window manager the window is withdrawn; a window the
        // manager does not handle is just unmapped.
        if (w->managed()) XWithdrawWindow(dpy, win, screen());
        else XUnmapWindow(dpy, win);
        send_own(hwnd, WM_SHOWWINDOW, FALSE, 0);
        return was_visible;
    }
    // Only top-level windows maximize; a child given SW_SHOWMAXIMIZED is simply shown.
    if (cmd == SW_SHOWMAXIMIZED && w->parent == 0) {
        w->maximized = true;
        if (w->managed()) apply_wm_state(*w);
        // A popup covers the screen; so does a framed window when no window manager would do it.
        if (!w->managed() || !wm_running()) {
            set_geometry(hwnd, true, 0, 0, true, DisplayWidth(dpy, screen()), DisplayHeight(dpy, screen()));
            // set_geometry may have sent WM_SIZE, whose handler can destroy the window, so the
            // record is fetched again.
            w = own(hwnd);
            if (w == nullptr) return was_visible;
        }
    }
    if (!w->visible) {
        w->visible = true;
        // No window manager places an override-redirect window, so it is mapped on top, and our
        // topmost windows are put back above it unless it is topmost itself.
        if (w->override_redirect) {
            XMapRaised(dpy, win);
            if (!w->topmost()) keep_topmost_above();
        } else {
            XMapWindow(dpy, win);
        }
        send_own(hwnd, WM_SHOWWINDOW, TRUE, 0);
        // The WM_SHOWWINDOW handler may have destroyed the window.
        w = own(hwnd);
        if (w == nullptr) return was_visible;
    } else if (w->override_redirect) {
        // An already shown popup is raised again; an already shown managed window keeps its place.
        raise(*w);
    }
    // A window that was already shown takes the focus back from another program only when asked to
    // show while this program is the active one.
    if (activate && w->parent == 0 && (!was_visible || focus_is_ours_or_free())) {
        if (w->managed()) ask_wm_to_activate(win);
        focus_when_viewable(hwnd);
    }
    return was_visible;
}

// Every other command, SW_HIDE included, gives true; show_window ignores `activate` when hiding.
bool show_command_activates(int cmd) {
    // These show without activating.
    return cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE && cmd != SW_SHOWNA;
}

// Client size of any window from XGetGeometry: a size of 0 that we gave our window stays 0 although the X
// window is 1 pixel. False when the window does not exist.
bool client_size(HWND hwnd, int* width, int* height) {
    Display* dpy = display();
    if (dpy == nullptr || hwnd == 0) return false;
    // The trap turns a BadWindow for a vanished window into a false result.
    ErrorTrap trap;
    Window root_return = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, d = 0;
    if (!XGetGeometry(dpy, to_window(hwnd), &root_return, &x, &y, &w, &h, &border, &d) || trap.failed()) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    // The recorded size replaces the X size only when the X size is what that recorded size maps
    // to: a recorded 0 over a 1-pixel X window reports 0, while a size someone else set wins.
    if (WindowData* data = own(hwnd)) {
        if (w == x_extent(data->width)) *width = data->width;
        if (h == x_extent(data->height)) *height = data->height;
    }
    return true;
}

}  // namespace

void destroy_own(HWND hwnd, bool x_destroyed) {
    WindowData* w = own(hwnd);
    // `destroying` is set on the whole tree before any message goes out, so a DestroyWindow from a
    // WM_DESTROY handler returns here at once.
    if (w == nullptr || w->destroying) return;
    std::vector<HWND> all{hwnd};
    std::vector<HWND> below = own_descendants(hwnd);
    all.insert(all.end(), below.begin(), below.end());
    for (HWND h : all) own(h)->destroying = true;
    // The window first, then its children, as Win32 sends WM_DESTROY.
    for (HWND h : all) send_own(h, WM_DESTROY, 0, 0);
    for (HWND h : all) {
        if (WindowData* d = own(h)) free_dc(*d);
        forget_input_context(to_window(h));
    }
    // `x_destroyed` is true when the X window is already gone; destroying the top X window also
    // destroys every X window under it, so one request covers the children.
    if (!x_destroyed && display() != nullptr) {
        ErrorTrap trap;
        XDestroyWindow(display(), to_window(hwnd));
        // As on Win32 the window is gone for every program once the call returns.
        XSync(display(), False);
    }
    // WM_NCDESTROY last, children before their parent.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // A window forgotten meanwhile gets no WM_NCDESTROY.
        if (own(*it) == nullptr) continue;
        send_own(*it, WM_NCDESTROY, 0, 0);
        forget(*it);
    }
}

// Works for any X window, ours or another program's; an error during the request gives false.
bool window_attributes(Window w, XWindowAttributes* attrs) {
    Display* dpy = display();
    if (dpy == nullptr || w == 0) return false;
    ErrorTrap trap;
    const Status ok = XGetWindowAttributes(dpy, w, attrs);
    return ok != 0 && !trap.failed();
}

bool is_viewable(Window w) {
    XWindowAttributes attrs;
    return window_attributes(w, &attrs) && attrs.map_state == IsViewable;
}

}  // namespace platform::x11

namespace platform::impl {

using namespace x11;

HWND CreateWindowExA(DWORD exstyle, const char* title, DWORD style, int x, int y, int width, int height, HWND parent,
                     WNDPROC proc) {
    Display* dpy = display();
    if (dpy == nullptr) return 0;
    const bool child = (style & WS_CHILD) != 0;
    // A child window without a parent fails.
    if (child && parent == 0) return 0;
    width = std::max(0, width);
    height = std::max(0, height);

    XSetWindowAttributes attrs{};
    attrs.background_pixel = WhitePixel(dpy, screen());
    attrs.border_pixel = 0;
    attrs.colormap = DefaultColormap(dpy, screen());
    attrs.event_mask = kEventMask;
    // WS_CAPTION is two bits, so only a style with both counts as captioned.
    const bool has_caption = (style & WS_CAPTION) == WS_CAPTION;
    // Only a top-level popup without a caption bypasses the window manager; it is placed and
    // stacked by us alone.
    attrs.override_redirect = (!child && (style & WS_POPUP) != 0 && !has_caption) ? True : False;
    Window x_parent = child ? to_window(parent) : root();
    Window win = 0;
    {
        // Under the root or a window of ours the window is made; under another program's window, which
        // may be gone, wait for the answer.
        const bool parent_known = !child || own(parent) != nullptr;
        ErrorTrap trap;
        win = XCreateWindow(dpy, x_parent, x, y, x_extent(width), x_extent(height), 0, depth(), InputOutput, visual(),
                            CWBackPixel | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect, &attrs);
        // On failure a window id that was handed out is destroyed and 0 returned.
        if (win == 0 || (parent_known ? trap.failed_so_far() : trap.failed())) {
            if (win != 0) XDestroyWindow(dpy, win);
            return 0;
        }
    }
    const HWND hwnd = to_hwnd(win);
    WindowData& w = add_own(hwnd);
    w.proc = win32::ProcHandle(proc != nullptr ? proc : &win32::DefWindowProcA);
    // WS_VISIBLE is kept out of the record so the show at the end finds the window hidden and
    // really maps it.
    w.style = style & ~WS_VISIBLE;
    w.exstyle = exstyle;
    w.parent = child ? parent : 0;
    // For a top-level window the `parent` argument is its owner; GetParent still gives 0 for it.
    w.owner = child ? 0 : parent;
    w.override_redirect = attrs.override_redirect == True;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    w.title = title != nullptr ? title : "";

    // Every window carries its title, shown or not, so other processes can find hidden ones.
    if (title != nullptr || !child) set_title_properties(win, w.title);
    if (!child) set_top_level_properties(w);

    // A WM_CREATE handler returning -1 makes the call fail and the window is destroyed, as on
    // Win32.
    if (send_own(hwnd, WM_CREATE, 0, 0) == -1) {
        destroy_own(hwnd, false);
        return 0;
    }
    if ((style & WS_VISIBLE) != 0 && own(hwnd) != nullptr) show_window(hwnd, SW_SHOW, true);
    // Other processes see the window, its title included, as soon as the call returns.
    XFlush(dpy);
    // Showing may run handlers that destroy the window; then the call returns 0.
    return own(hwnd) != nullptr ? hwnd : 0;
}

BOOL DestroyWindow(HWND hwnd) {
    WindowData* w = own(hwnd);
    if (w == nullptr) return FALSE;
    // TRUE also when destruction is already under way.
    if (!w->destroying) destroy_own(hwnd, false);
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    if (own(hwnd) != nullptr) {
        const BOOL was = show_window(hwnd, cmd, show_command_activates(cmd));
        XFlush(display());
        return was;
    }
    Display* dpy = display();
    if (dpy == nullptr || hwnd == 0) return FALSE;
    // Another process's window: map or unmap it on the server.
    ErrorTrap trap;
    // For another program's window the result is its viewability before the request, and every
    // show command becomes a plain map.
    BOOL was = is_viewable(to_window(hwnd)) ? TRUE : FALSE;
    if (cmd == SW_HIDE) XUnmapWindow(dpy, to_window(hwnd));
    else XMapWindow(dpy, to_window(hwnd));
    return trap.failed() ? FALSE : was;
}

BOOL IsWindowVisible(HWND hwnd) {
    HWND h = hwnd;
    // Visible only when the window and each of our ancestors are visible; at the first window not
    // ours, X viewability decides, which already covers that window's ancestors. The guard bounds
    // the walk to 256 levels.
    for (int depth_guard = 0; depth_guard < 256; ++depth_guard) {
        WindowData* w = own(h);
        if (w == nullptr) return (h != 0 && is_viewable(to_window(h))) ? TRUE : FALSE;
        if (!w->visible) return FALSE;
        if (w->parent == 0) return TRUE;
        h = w->parent;
    }
    return FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    if (own(hwnd) != nullptr) {
        set_geometry(hwnd, true, x, y, true, width, height);
        if (repaint) {
            // The repaint is only marked pending here, not done inside the call.
            if (WindowData* w = own(hwnd)) w->paint_pending = true;
        }
        XFlush(display());
        return TRUE;
    }
    Display* dpy = display();
    if (dpy == nullptr || hwnd == 0) return FALSE;
    ErrorTrap trap;
    XMoveResizeWindow(dpy, to_window(hwnd), x, y, x_extent(width), x_extent(height));
    return trap.failed() ? FALSE : TRUE;
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
    Display* dpy = display();
    if (dpy == nullptr || hwnd == 0) return FALSE;
    std::string title = text != nullptr ? text : "";
    if (WindowData* w = own(hwnd)) {
        // The record's title is what GetWindowTextA gives back for our windows; another program's
        // window only gets its properties set.
        w->title = title;
        set_title_properties(to_window(hwnd), title);
        XFlush(dpy);
        return TRUE;
    }
    ErrorTrap trap;
    set_title_properties(to_window(hwnd), title);
    return trap.failed() ? FALSE : TRUE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    std::string title;
    if (WindowData* w = own(hwnd)) {
        title = w->title;
    } else {
        if (display() == nullptr || hwnd == 0) return 0;
        ErrorTrap trap;
        if (!read_title(to_window(hwnd), &title)) return 0;
    }
    // Truncated to fit with its terminator: "Hello" into a buffer of 4 gives "Hel" and returns 3.
    // A title that cannot be read leaves an empty buffer and returns 0.
    std::size_t n = std::min(title.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, title.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HWND GetDesktopWindow() { return display() != nullptr ? to_hwnd(root()) : 0; }

HWND SetParent(HWND child, HWND new_parent) {
    Display* dpy = display();
    if (dpy == nullptr || child == 0) return 0;
    // A null parent or the root makes the window a child of the root, that is a top-level window.
    Window target = (new_parent == 0 || to_window(new_parent) == root()) ? root() : to_window(new_parent);
    WindowData* w = own(child);
    int x = 0, y = 0;
    HWND previous = 0;
    ErrorTrap trap;
    if (w != nullptr) {
        x = w->x;
        y = w->y;
        // The previous parent is reported as the root's handle for a top-level window; the window
        // keeps its position relative to its new parent.
        previous = w->parent != 0 ? w->parent : to_hwnd(root());
    } else {
        Window parent = 0;
        if (!query_tree(to_window(child), &parent)) return 0;
        previous = to_hwnd(parent);
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(dpy, to_window(child), &attrs)) return 0;
        x = attrs.x;
        y = attrs.y;
    }
    XReparentWindow(dpy, to_window(child), target, x, y);
    if (trap.failed()) return 0;
    // The record changes only after the reparent succeeded; its owner is left as it was.
    if ((w = own(child)) != nullptr) w->parent = target == root() ? 0 : to_hwnd(target);
    return previous;
}

HWND GetParent(HWND hwnd) {
    if (WindowData* w = own(hwnd)) return w->parent;
    Display* dpy = display();
    if (dpy == nullptr || hwnd == 0) return 0;
    ErrorTrap trap;
    Window parent = 0, root_return = 0;
    if (!query_tree(to_window(hwnd), &parent, nullptr, &root_return)) return 0;
    // A window directly under the root has no parent.
    if (trap.failed() || parent == root_return) return 0;
    return to_hwnd(parent);
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    int width = 0, height = 0;
    if (rect == nullptr || !client_size(hwnd, &width, &height)) return FALSE;
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

// The left and top are where the window's origin lies on the root; the size is the client size, so
// no frame is added: at (10,20) and 100x50 this gives {10,20,110,70}.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Display* dpy = display();
    int width = 0, height = 0;
    if (rect == nullptr || !client_size(hwnd, &width, &height)) return FALSE;
    ErrorTrap trap;
    int sx = 0, sy = 0;
    Window child = 0;
    if (!XTranslateCoordinates(dpy, to_window(hwnd), root(), 0, 0, &sx, &sy, &child) || trap.failed()) return FALSE;
    *rect = RECT{sx, sy, sx + width, sy + height};
    return TRUE;
}

// True for any existing X window, ours or not.
BOOL IsWindow(HWND hwnd) {
    XWindowAttributes attrs;
    return window_attributes(to_window(hwnd), &attrs) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
    Display* dpy = display();
    if (dpy == nullptr || hwnd == 0) return FALSE;
    WindowData* w = own(hwnd);
    if (w == nullptr) {
        ErrorTrap trap;
        Window win = to_window(hwnd);
        if (!(flags & SWP_NOMOVE)) XMoveWindow(dpy, win, x, y);
        if (!(flags & SWP_NOSIZE)) XResizeWindow(dpy, win, x_extent(cx), x_extent(cy));
        // For another program's window only HWND_TOP and HWND_TOPMOST change the stacking; other
        // insert-after values are ignored.
        if (!(flags & SWP_NOZORDER) && (insert_after == HWND_TOP || insert_after == HWND_TOPMOST))
            XRaiseWindow(dpy, win);
        if (flags & SWP_SHOWWINDOW) XMapWindow(dpy, win);
        if (flags & SWP_HIDEWINDOW) XUnmapWindow(dpy, win);
        return trap.failed() ? FALSE : TRUE;
    }
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        set_geometry(hwnd, !(flags & SWP_NOMOVE), x, y, !(flags & SWP_NOSIZE), cx, cy);
        // A WM_SIZE handler may have destroyed the window; the call still succeeds.
        if ((w = own(hwnd)) == nullptr) return TRUE;
    }
    // SWP_HIDEWINDOW wins when both show and hide are given.
    if (flags & SWP_HIDEWINDOW) {
        show_window(hwnd, SW_HIDE, false);
    } else if (flags & SWP_SHOWWINDOW) {
        show_window(hwnd, SW_SHOW, !(flags & SWP_NOACTIVATE));
    }
    if ((w = own(hwnd)) == nullptr) return TRUE;
    if (!(flags & SWP_NOZORDER)) {
        if (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
            const bool topmost = insert_after == HWND_TOPMOST;
            // Only top-level windows change their topmost style; the window manager is told
            // through apply_wm_state, and HWND_NOTOPMOST does not lower the window.
            if (w->parent == 0 && w->topmost() != topmost) {
                w->exstyle = topmost ? (w->exstyle | WS_EX_TOPMOST) : (w->exstyle & ~WS_EX_TOPMOST);
                apply_wm_state(*w);
            }
            if (topmost) XRaiseWindow(dpy, to_window(hwnd));
        } else if (insert_after == HWND_TOP) {
            // Goes through raise so our topmost windows stay above it.
            raise(*w);
        } else if (insert_after == HWND_BOTTOM) {
            XLowerWindow(dpy, to_window(hwnd));
        } else {
            // Any other handle places the window just below that sibling; an X error from a handle
            // that is not a sibling is caught by the trap and the call still returns TRUE.
            ErrorTrap trap;
            XWindowChanges changes{};
            changes.sibling = to_window(insert_after);
            changes.stack_mode = Below;
            XConfigureWindow(dpy, to_window(hwnd), CWSibling | CWStackMode, &changes);
        }
    }
    XFlush(dpy);
    return TRUE;
}

}  // namespace platform::impl
