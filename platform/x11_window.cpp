// Windows: creation and destruction, the records of our own windows, placement, visibility, titles,
// parents, rectangles and the search for top-level windows by title.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/impl.h"
#include "platform/x11_internal.h"

namespace platform::x11 {

using namespace win32;

namespace {

struct Registry {
    std::unordered_map<HWND, std::unique_ptr<WindowData>> windows;
    std::vector<HWND> order;
};

Registry& registry() {
    static Registry r;
    return r;
}

constexpr long kEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                            PointerMotionMask | ButtonPressMask | ButtonReleaseMask | FocusChangeMask |
                            EnterWindowMask;

// UTF-8 to Latin-1 when every character fits, for the STRING type of WM_NAME.
bool utf8_to_latin1(const std::string& in, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < in.size();) {
        auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < in.size() && (static_cast<unsigned char>(in[i + 1]) & 0xC0) == 0x80) {
            unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3Fu);
            if (cp > 0xFF || cp < 0x80) return false;
            out->push_back(static_cast<char>(cp));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string latin1_to_utf8(const char* data, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

void set_title_properties(Window w, const std::string& title) {
    Display* dpy = display();
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int n = static_cast<int>(title.size());
    Atom utf8 = atom("UTF8_STRING");
    XChangeProperty(dpy, w, atom("_NET_WM_NAME"), utf8, 8, PropModeReplace, bytes, n);
    std::string latin1;
    if (utf8_to_latin1(title, &latin1)) {
        XChangeProperty(dpy, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
    } else {
        XChangeProperty(dpy, w, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, n);
    }
}

// A property as bytes; false when it is missing or the window is gone. The caller holds a trap.
bool read_property(Window w, Atom property, Atom* type, std::string* value) {
    Display* dpy = display();
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, property, 0, 4096, False, AnyPropertyType, &actual, &format, &count, &after,
                           &data) != Success) {
        return false;
    }
    bool ok = actual != None && data != nullptr;
    if (ok) {
        std::size_t bytes = format == 8 ? count : format == 16 ? count * sizeof(short) : count * sizeof(long);
        value->assign(reinterpret_cast<const char*>(data), bytes);
        *type = actual;
    }
    if (data != nullptr) XFree(data);
    return ok;
}

bool read_net_name(Window w, std::string* title) {
    Atom type = None;
    return read_property(w, atom("_NET_WM_NAME"), &type, title) && type == atom("UTF8_STRING");
}

// WM_NAME as UTF-8, whatever its encoding.
bool read_wm_name(Window w, std::string* title) {
    Atom type = None;
    std::string raw;
    if (!read_property(w, XA_WM_NAME, &type, &raw)) return false;
    if (type == XA_STRING) {
        *title = latin1_to_utf8(raw.data(), raw.size());
    } else if (type == atom("COMPOUND_TEXT")) {
        XTextProperty prop{};
        prop.value = reinterpret_cast<unsigned char*>(raw.data());
        prop.encoding = type;
        prop.format = 8;
        prop.nitems = raw.size();
        char** list = nullptr;
        int n = 0;
        title->clear();
        if (Xutf8TextPropertyToTextList(display(), &prop, &list, &n) >= Success && list != nullptr) {
            if (n > 0 && list[0] != nullptr) *title = list[0];
            XFreeStringList(list);
        }
    } else {
        *title = raw;
    }
    return true;
}

// The title of any window as UTF-8: _NET_WM_NAME, else WM_NAME. The caller holds a trap.
bool read_title(Window w, std::string* title) { return read_net_name(w, title) || read_wm_name(w, title); }

bool has_wm_state(Window w) {
    Atom type = None;
    std::string raw;
    return read_property(w, atom("WM_STATE"), &type, &raw);
}

bool wm_running() {
    ErrorTrap trap;
    Atom type = None;
    std::string raw;
    if (!read_property(root(), atom("_NET_SUPPORTING_WM_CHECK"), &type, &raw) || raw.size() < sizeof(long))
        return false;
    long id = 0;
    std::memcpy(&id, raw.data(), sizeof id);
    XWindowAttributes attrs;
    return window_attributes(static_cast<Window>(id), &attrs);
}

void send_wm_state_change(Window w, bool add, Atom state) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = atom("_NET_WM_STATE");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = add ? 1 : 0;
    ev.xclient.data.l[1] = static_cast<long>(state);
    ev.xclient.data.l[3] = 1;
    XSendEvent(display(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void set_size_hints(const WindowData& w) {
    if (!w.managed()) return;
    XSizeHints hints{};
    hints.flags = PPosition | PSize;
    hints.x = w.x;
    hints.y = w.y;
    hints.width = static_cast<int>(x_extent(w.width));
    hints.height = static_cast<int>(x_extent(w.height));
    if ((w.style & WS_THICKFRAME) == 0) {
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = hints.width;
        hints.min_height = hints.max_height = hints.height;
    }
    XSetWMNormalHints(display(), to_window(w.hwnd), &hints);
}

// Frame decorations and functions from the window style, for window managers that read Motif hints.
void set_motif_hints(const WindowData& w) {
    enum : unsigned long { kFunctions = 1, kDecorations = 2 };
    enum : unsigned long { kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32 };
    enum : unsigned long { kDecorBorder = 2, kDecorResize = 4, kDecorTitle = 8, kDecorMenu = 16,
                           kDecorMinimize = 32, kDecorMaximize = 64 };
    unsigned long functions = kFuncMove, decorations = kDecorBorder;
    if ((w.style & WS_CAPTION) == WS_CAPTION || (w.style & WS_POPUP) == 0) decorations |= kDecorTitle;
    if (w.style & WS_SYSMENU) {
        functions |= kFuncClose;
        decorations |= kDecorMenu;
    }
    if (w.style & WS_THICKFRAME) {
        functions |= kFuncResize;
        decorations |= kDecorResize;
    }
    if (w.style & WS_MINIMIZEBOX) {
        functions |= kFuncMinimize;
        decorations |= kDecorMinimize;
    }
    if (w.style & WS_MAXIMIZEBOX) {
        functions |= kFuncMaximize;
        decorations |= kDecorMaximize;
    }
    long data[5] = {static_cast<long>(kFunctions | kDecorations), static_cast<long>(functions),
                    static_cast<long>(decorations), 0, 0};
    Atom hints = atom("_MOTIF_WM_HINTS");
    XChangeProperty(display(), to_window(w.hwnd), hints, hints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data), 5);
}

void set_top_level_properties(WindowData& w) {
    Display* dpy = display();
    Window win = to_window(w.hwnd);

    std::string name = program_invocation_short_name;
    std::string cls = name;
    if (!cls.empty() && cls[0] >= 'a' && cls[0] <= 'z') cls[0] = static_cast<char>(cls[0] - 'a' + 'A');
    XClassHint class_hint{name.data(), cls.data()};
    XSetClassHint(dpy, win, &class_hint);

    Atom protocols[] = {atom("WM_DELETE_WINDOW")};
    XSetWMProtocols(dpy, win, protocols, 1);

    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = True;
    wm_hints.initial_state = NormalState;
    XSetWMHints(dpy, win, &wm_hints);

    long pid = static_cast<long>(getpid());
    XChangeProperty(dpy, win, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        XChangeProperty(dpy, win, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<unsigned char*>(host), static_cast<int>(std::strlen(host)));
    }

    long type = static_cast<long>(atom(w.dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL"));
    XChangeProperty(dpy, win, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);

    if (w.owner != 0) {
        HWND owner_top = own_top_level(w.owner);
        XSetTransientForHint(dpy, win, to_window(owner_top != 0 ? owner_top : w.owner));
    }
    set_size_hints(w);
    set_motif_hints(w);
    apply_wm_state(w);
}

void forget(HWND hwnd) {
    Registry& reg = registry();
    auto it = reg.windows.find(hwnd);
    if (it == reg.windows.end()) return;
    forget_focus(hwnd);
    drop_timers(hwnd);
    purge_queue(hwnd);
    free_dc(*it->second);
    reg.windows.erase(it);
    reg.order.erase(std::remove(reg.order.begin(), reg.order.end(), hwnd), reg.order.end());
}

// Moves and/or resizes one of our windows; WM_SIZE goes out at once when the client size changes, as the
// original platform sends it from inside the call.
void set_geometry(HWND hwnd, bool move, int x, int y, bool size, int width, int height) {
    WindowData* w = own(hwnd);
    Display* dpy = display();
    if (w == nullptr || dpy == nullptr) return;
    width = std::max(0, width);
    height = std::max(0, height);
    XWindowChanges changes{};
    unsigned mask = 0;
    if (move) {
        w->x = changes.x = x;
        w->y = changes.y = y;
        mask |= CWX | CWY;
    }
    bool changed = false;
    if (size) {
        changed = width != w->width || height != w->height;
        w->width = width;
        w->height = height;
        changes.width = static_cast<int>(x_extent(width));
        changes.height = static_cast<int>(x_extent(height));
        mask |= CWWidth | CWHeight;
        w->config_serial = NextRequest(dpy);
    }
    if (mask == 0) return;
    XConfigureWindow(dpy, to_window(hwnd), mask, &changes);
    set_size_hints(*w);
    if (changed) send_own(hwnd, WM_SIZE, w->maximized ? 2 : 0, MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
}

void raise(WindowData& w) {
    XRaiseWindow(display(), to_window(w.hwnd));
    if (!w.topmost) keep_topmost_above();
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
        if (!w->visible) return was_visible;
        w->visible = false;
        if (w->managed())
            XWithdrawWindow(dpy, win, screen());
        else
            XUnmapWindow(dpy, win);
        send_own(hwnd, WM_SHOWWINDOW, FALSE, 0);
        return was_visible;
    }
    if (cmd == SW_SHOWMAXIMIZED && w->parent == 0) {
        w->maximized = true;
        if (w->managed()) apply_wm_state(*w);
        // A popup covers the screen; so does a framed window when no window manager would do it.
        if (!w->managed() || !wm_running()) {
            set_geometry(hwnd, true, 0, 0, true, DisplayWidth(dpy, screen()), DisplayHeight(dpy, screen()));
            w = own(hwnd);
            if (w == nullptr) return was_visible;
        }
    }
    if (!w->visible) {
        w->visible = true;
        if (w->override_redirect) {
            XMapRaised(dpy, win);
            if (!w->topmost) keep_topmost_above();
        } else {
            XMapWindow(dpy, win);
        }
        send_own(hwnd, WM_SHOWWINDOW, TRUE, 0);
        w = own(hwnd);
        if (w == nullptr) return was_visible;
    } else if (w->override_redirect) {
        raise(*w);
    }
    // A window that was already shown takes the focus back from another program only when asked to
    // show while this program is the active one.
    if (activate && w->parent == 0 && (!was_visible || focus_is_ours_or_free())) {
        if (w->managed() && wm_running()) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = win;
            ev.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = 1;
            XSendEvent(dpy, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        }
        focus_when_viewable(hwnd);
    }
    return was_visible;
}

bool show_command_activates(int cmd) {
    // SW_SHOWNOACTIVATE (4), SW_SHOWMINNOACTIVE (7), SW_SHOWNA (8) show without activating.
    return cmd != 4 && cmd != 7 && cmd != 8;
}

bool class_matches(Window w, const char* class_name) {
    if (class_name == nullptr) return true;
    XClassHint hint{};
    if (!XGetClassHint(display(), w, &hint)) return false;
    bool match = (hint.res_class != nullptr && std::strcmp(hint.res_class, class_name) == 0) ||
                 (hint.res_name != nullptr && std::strcmp(hint.res_name, class_name) == 0);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    if (hint.res_name != nullptr) XFree(hint.res_name);
    return match;
}

bool window_matches(Window w, const char* class_name, const char* title) {
    if (title != nullptr) {
        std::string net, wm;
        const bool named = (read_net_name(w, &net) && net == title) || (read_wm_name(w, &wm) && wm == title);
        if (!named) return false;
    }
    return class_matches(w, class_name);
}

std::vector<Window> children_of(Window w) {
    Window root_return = 0, parent_return = 0, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (!XQueryTree(display(), w, &root_return, &parent_return, &children, &n)) return out;
    if (children != nullptr) {
        out.assign(children, children + n);
        XFree(children);
    }
    return out;
}

// The client window (with WM_STATE) inside a window manager's frame, searched breadth first.
Window client_inside(Window frame) {
    std::vector<Window> level = children_of(frame);
    for (int depth_guard = 0; depth_guard < 4 && !level.empty(); ++depth_guard) {
        std::vector<Window> next;
        for (Window w : level) {
            if (has_wm_state(w)) return w;
            std::vector<Window> below = children_of(w);
            next.insert(next.end(), below.begin(), below.end());
        }
        level.swap(next);
    }
    return 0;
}

}  // namespace

// ---- Shared with the other files of the backend ----------------------------------------------------------

WindowData* own(HWND hwnd) {
    Registry& reg = registry();
    auto it = reg.windows.find(hwnd);
    return it != reg.windows.end() ? it->second.get() : nullptr;
}

bool is_own_window(HWND hwnd) { return own(hwnd) != nullptr; }

const std::vector<HWND>& own_windows() { return registry().order; }

HWND own_top_level(HWND hwnd) {
    for (int depth_guard = 0; depth_guard < 256; ++depth_guard) {
        WindowData* w = own(hwnd);
        if (w == nullptr) return 0;
        if (w->parent == 0) return hwnd;
        hwnd = w->parent;
    }
    return 0;
}

std::vector<HWND> own_descendants(HWND hwnd) {
    std::vector<HWND> out;
    std::unordered_set<HWND> seen{hwnd};
    std::vector<HWND> frontier{hwnd};
    while (!frontier.empty()) {
        std::vector<HWND> next;
        for (HWND h : registry().order) {
            WindowData* w = own(h);
            if (w != nullptr && seen.count(h) == 0 &&
                std::find(frontier.begin(), frontier.end(), w->parent) != frontier.end()) {
                seen.insert(h);
                out.push_back(h);
                next.push_back(h);
            }
        }
        frontier.swap(next);
    }
    return out;
}

void destroy_own(HWND hwnd, bool x_destroyed) {
    WindowData* w = own(hwnd);
    if (w == nullptr || w->destroying) return;
    std::vector<HWND> all{hwnd};
    std::vector<HWND> below = own_descendants(hwnd);
    all.insert(all.end(), below.begin(), below.end());
    for (HWND h : all) own(h)->destroying = true;
    // The window first, then its children, as the original platform sends WM_DESTROY.
    for (HWND h : all) send_own(h, WM_DESTROY, 0, 0);
    for (HWND h : all) {
        if (WindowData* d = own(h)) free_dc(*d);
    }
    if (!x_destroyed && display() != nullptr) {
        ErrorTrap trap;
        XDestroyWindow(display(), to_window(hwnd));
    }
    // WM_NCDESTROY last, children before their parent.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (own(*it) == nullptr) continue;
        send_own(*it, WM_NCDESTROY, 0, 0);
        forget(*it);
    }
}

bool client_size(HWND hwnd, int* width, int* height) {
    Display* dpy = display();
    if (dpy == nullptr || hwnd == 0) return false;
    ErrorTrap trap;
    Window root_return = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, d = 0;
    if (!XGetGeometry(dpy, to_window(hwnd), &root_return, &x, &y, &w, &h, &border, &d) || trap.failed()) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    // A size of 0 is kept as 0 although the X window is 1 pixel.
    if (WindowData* data = own(hwnd)) {
        if (w == x_extent(data->width)) *width = data->width;
        if (h == x_extent(data->height)) *height = data->height;
    }
    return true;
}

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

void apply_wm_state(WindowData& w) {
    Display* dpy = display();
    if (dpy == nullptr || w.parent != 0) return;
    const char* all[] = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                         "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"};
    const bool on[] = {w.topmost, (w.exstyle & WS_EX_TOOLWINDOW) != 0, (w.exstyle & WS_EX_TOOLWINDOW) != 0,
                       w.maximized && w.managed(), w.maximized && w.managed()};
    std::vector<long> states;
    for (int i = 0; i < 5; ++i) {
        if (on[i]) states.push_back(static_cast<long>(atom(all[i])));
    }
    Window win = to_window(w.hwnd);
    XChangeProperty(dpy, win, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
    // A window manager owns the state of a mapped window and takes changes as requests.
    if (w.mapped && w.managed() && wm_running()) {
        for (int i = 0; i < 5; ++i) send_wm_state_change(win, on[i], atom(all[i]));
    }
}

void keep_topmost_above() {
    Display* dpy = display();
    for (HWND h : registry().order) {
        WindowData* w = own(h);
        if (w != nullptr && w->topmost && w->visible && w->parent == 0) XRaiseWindow(dpy, to_window(h));
    }
}

namespace {

struct RootWatch {
    bool selected = false;  // SubstructureNotifyMask on the root
    bool look = false;      // something may have gone above our topmost windows
};

RootWatch& root_watch() {
    static RootWatch r;
    return r;
}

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
    Display* dpy = display();
    for (int depth_guard = 0; depth_guard < 64 && w != 0; ++depth_guard) {
        Window root_return = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, w, &root_return, &parent, &children, &n)) return 0;
        if (children != nullptr) XFree(children);
        if (parent == root()) return w;
        w = parent;
    }
    return 0;
}

// A child of the root that is not ours by id may still be a frame around one of our framed windows.
bool holds_own_window(Window root_child) {
    for (HWND h : registry().order) {
        WindowData* w = own(h);
        if (w != nullptr && w->parent == 0 && w->managed() && w->mapped && root_child_holding(to_window(h)) == root_child)
            return true;
    }
    return false;
}

}  // namespace

void watch_root_for_topmost() {
    Display* dpy = display();
    if (dpy == nullptr) return;
    bool wanted = false;
    for (HWND h : registry().order) {
        WindowData* w = own(h);
        wanted = wanted || (w != nullptr && w->topmost && w->visible && w->parent == 0);
    }
    RootWatch& watch = root_watch();
    if (wanted == watch.selected) return;
    watch.selected = wanted;
    XSelectInput(dpy, root(), wanted ? SubstructureNotifyMask : NoEventMask);
    // What went above ours before the selection took effect sends no event: one look catches it.
    watch.look = wanted;
}

bool note_root_event(const XEvent& ev) {
    if (!is_structure_event(ev.type) || ev.xany.window != root() || root() == 0) return false;
    // Our own windows' changes (our raises among them) already reach us through the windows themselves
    // and never make us look, so our restacking cannot feed itself.
    Window moved = 0;
    if (ev.type == MapNotify) moved = ev.xmap.window;
    else if (ev.type == ConfigureNotify) moved = ev.xconfigure.window;
    else if (ev.type == CirculateNotify && ev.xcirculate.place == PlaceOnTop) moved = ev.xcirculate.window;
    if (moved != 0 && !is_own_window(to_hwnd(moved))) root_watch().look = true;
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
        const WindowData* w = own(to_hwnd(stack[i]));
        if (w != nullptr && w->topmost && w->visible && w->parent == 0) lowest = i;
    }
    // The highest visible window of another program above it.
    std::size_t cover = 0;
    for (std::size_t i = stack.size(); i-- > lowest + 1 && cover == 0;) {
        if (is_own_window(to_hwnd(stack[i]))) continue;
        XWindowAttributes attrs;
        if (XGetWindowAttributes(dpy, stack[i], &attrs) && attrs.map_state == IsViewable && !holds_own_window(stack[i]))
            cover = i;
    }
    if (cover == 0) return !trap.failed();
    // Our windows from there up to it go just above it, in their order: our topmost windows come out on
    // top of the other program's, and our windows that were above them stay above them.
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
    RootWatch& watch = root_watch();
    if (!watch.look) return;
    watch.look = false;
    if (display() == nullptr || !watch.selected) return;
    // A window that goes away while we look spoils that look: look again, a few times at most.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (lift_topmost_above_others()) break;
    }
}

}  // namespace platform::x11

namespace platform::impl {

using namespace x11;

HWND CreateWindowExA(DWORD exstyle, const char* title, DWORD style, int x, int y, int width, int height,
                       HWND parent, WNDPROC proc) {
    Display* dpy = display();
    if (dpy == nullptr) return 0;
    const bool child = (style & WS_CHILD) != 0;
    if (child && parent == 0) return 0;
    width = std::max(0, width);
    height = std::max(0, height);

    XSetWindowAttributes attrs{};
    attrs.background_pixel = WhitePixel(dpy, screen());
    attrs.border_pixel = 0;
    attrs.colormap = DefaultColormap(dpy, screen());
    attrs.event_mask = kEventMask;
    const bool has_caption = (style & WS_CAPTION) == WS_CAPTION;
    attrs.override_redirect = (!child && (style & WS_POPUP) != 0 && !has_caption) ? True : False;
    Window x_parent = child ? to_window(parent) : root();
    Window win = 0;
    {
        ErrorTrap trap;
        win = XCreateWindow(dpy, x_parent, x, y, x_extent(width), x_extent(height), 0, depth(), InputOutput,
                            visual(), CWBackPixel | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect,
                            &attrs);
        if (trap.failed() || win == 0) {
            if (win != 0) XDestroyWindow(dpy, win);
            return 0;
        }
    }
    const HWND hwnd = to_hwnd(win);
    auto data = std::make_unique<WindowData>();
    WindowData& w = *data;
    w.hwnd = hwnd;
    w.proc = win32::ProcHandle(proc != nullptr ? proc : &win32::DefWindowProcA);
    w.style = style & ~WS_VISIBLE;
    w.exstyle = exstyle;
    w.parent = child ? parent : 0;
    w.owner = child ? 0 : parent;
    w.override_redirect = attrs.override_redirect == True;
    w.topmost = !child && (exstyle & WS_EX_TOPMOST) != 0;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    w.title = title != nullptr ? title : "";
    Registry& reg = registry();
    reg.windows.emplace(hwnd, std::move(data));
    reg.order.push_back(hwnd);

    // Every window carries its title, shown or not, so other processes can find hidden ones.
    if (title != nullptr || !child) set_title_properties(win, w.title);
    if (!child) set_top_level_properties(w);

    if (send_own(hwnd, WM_CREATE, 0, 0) == -1) {
        destroy_own(hwnd, false);
        return 0;
    }
    if ((style & WS_VISIBLE) != 0 && own(hwnd) != nullptr) show_window(hwnd, SW_SHOW, true);
    // Other processes see the window, its title included, as soon as the call returns.
    XFlush(dpy);
    return own(hwnd) != nullptr ? hwnd : 0;
}

BOOL DestroyWindow(HWND hwnd) {
    WindowData* w = own(hwnd);
    if (w == nullptr) return FALSE;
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
    BOOL was = is_viewable(to_window(hwnd)) ? TRUE : FALSE;
    if (cmd == SW_HIDE)
        XUnmapWindow(dpy, to_window(hwnd));
    else
        XMapWindow(dpy, to_window(hwnd));
    return trap.failed() ? FALSE : was;
}

BOOL IsWindowVisible(HWND hwnd) {
    HWND h = hwnd;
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
    std::size_t n = std::min(title.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, title.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HWND GetDesktopWindow() { return display() != nullptr ? to_hwnd(root()) : 0; }

HWND SetParent(HWND child, HWND new_parent) {
    Display* dpy = display();
    if (dpy == nullptr || child == 0) return 0;
    Window target = (new_parent == 0 || to_window(new_parent) == root()) ? root() : to_window(new_parent);
    WindowData* w = own(child);
    int x = 0, y = 0;
    HWND previous = 0;
    ErrorTrap trap;
    if (w != nullptr) {
        x = w->x;
        y = w->y;
        previous = w->parent != 0 ? w->parent : to_hwnd(root());
    } else {
        Window root_return = 0, parent_return = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, to_window(child), &root_return, &parent_return, &children, &n)) return 0;
        if (children != nullptr) XFree(children);
        previous = to_hwnd(parent_return);
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(dpy, to_window(child), &attrs)) return 0;
        x = attrs.x;
        y = attrs.y;
    }
    XReparentWindow(dpy, to_window(child), target, x, y);
    if (trap.failed()) return 0;
    if ((w = own(child)) != nullptr) w->parent = target == root() ? 0 : to_hwnd(target);
    return previous;
}

HWND GetParent(HWND hwnd) {
    if (WindowData* w = own(hwnd)) return w->parent;
    Display* dpy = display();
    if (dpy == nullptr || hwnd == 0) return 0;
    ErrorTrap trap;
    Window root_return = 0, parent_return = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, to_window(hwnd), &root_return, &parent_return, &children, &n)) return 0;
    if (children != nullptr) XFree(children);
    if (trap.failed() || parent_return == root_return) return 0;
    return to_hwnd(parent_return);
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    int width = 0, height = 0;
    if (rect == nullptr || !client_size(hwnd, &width, &height)) return FALSE;
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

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

BOOL IsWindow(HWND hwnd) {
    XWindowAttributes attrs;
    return window_attributes(to_window(hwnd), &attrs) ? TRUE : FALSE;
}

// Top-level windows of the display, the top of the stacking order first: children of the root, and the
// client windows inside frames. Windows that vanish while we look are skipped.
HWND FindWindowA(const char* class_name, const char* title) {
    Display* dpy = display();
    if (dpy == nullptr) return 0;
    ErrorTrap trap;
    std::vector<Window> tops = children_of(root());
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window w = *it;
        if (window_matches(w, class_name, title)) return to_hwnd(w);
        if (!has_wm_state(w)) {
            Window client = client_inside(w);
            if (client != 0 && window_matches(client, class_name, title)) return to_hwnd(client);
        }
    }
    return 0;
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
        if (!(flags & SWP_NOZORDER) && (insert_after == HWND_TOP || insert_after == HWND_TOPMOST)) XRaiseWindow(dpy, win);
        if (flags & SWP_SHOWWINDOW) XMapWindow(dpy, win);
        if (flags & SWP_HIDEWINDOW) XUnmapWindow(dpy, win);
        return trap.failed() ? FALSE : TRUE;
    }
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        set_geometry(hwnd, !(flags & SWP_NOMOVE), x, y, !(flags & SWP_NOSIZE), cx, cy);
        if ((w = own(hwnd)) == nullptr) return TRUE;
    }
    if (flags & SWP_HIDEWINDOW) {
        show_window(hwnd, SW_HIDE, false);
    } else if (flags & SWP_SHOWWINDOW) {
        show_window(hwnd, SW_SHOW, !(flags & SWP_NOACTIVATE));
    }
    if ((w = own(hwnd)) == nullptr) return TRUE;
    if (!(flags & SWP_NOZORDER)) {
        if (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
            const bool topmost = insert_after == HWND_TOPMOST;
            if (w->parent == 0 && w->topmost != topmost) {
                w->topmost = topmost;
                apply_wm_state(*w);
            }
            if (topmost) XRaiseWindow(dpy, to_window(hwnd));
        } else if (insert_after == HWND_TOP) {
            raise(*w);
        } else if (insert_after == HWND_BOTTOM) {
            XLowerWindow(dpy, to_window(hwnd));
        } else {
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
