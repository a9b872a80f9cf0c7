// What a window manager reads and is asked: the title in its encodings, class, protocols, hints, type,
// size hints, Motif decorations and _NET_WM_STATE, the requests to change that state or to activate a
// window, and whether a window manager runs at all.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/x11_internal.h"

namespace platform::x11 {

using namespace win32;

namespace {

// UTF-8 to Latin-1 when every character fits, for the STRING type of WM_NAME.
bool utf8_to_latin1(const std::string& in, std::string* out) {
    // The output is cleared first, so on a false return it may hold part of the input. A lead byte
    // of three or more bytes (0xE0 and up) always fails.
    out->clear();
    for (std::size_t i = 0; i < in.size();) {
        auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < in.size() && (static_cast<unsigned char>(in[i + 1]) & 0xC0) == 0x80) {
            // Decodes a two-byte sequence. For example, "é" is C3 A9: (0x03 << 6) | 0x29 = 0xE9, a
            // Latin-1 byte. A value below 0x80 is an overlong form and is refused.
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
            // Each byte from 0x80 up becomes two bytes. For example, 0xE9 becomes 0xC0|3 = C3,
            // then 0x80|0x29 = A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A property as bytes; false when it is missing or the window is gone. The caller holds a trap.
bool read_property(Window w, Atom property, Atom* type, std::string* value) {
    Display* dpy = display();
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 4096 units of 32 bits from offset 0 and leaves the property in place. Any type
    // is accepted, so callers check the returned type themselves.
    if (XGetWindowProperty(dpy, w, property, 0, 4096, False, AnyPropertyType, &actual, &format, &count, &after,
                           &data) != Success) {
        return false;
    }
    bool ok = actual != None && data != nullptr;
    if (ok) {
        // Xlib hands format-32 items back as C longs and format-16 items as shorts, so the byte
        // count follows the client's sizes rather than the wire's.
        std::size_t bytes = format == 8 ? count : format == 16 ? count * sizeof(short) : count * sizeof(long);
        value->assign(reinterpret_cast<const char*>(data), bytes);
        *type = actual;
    }
    if (data != nullptr) XFree(data);
    return ok;
}

// A window manager runs when the root's _NET_SUPPORTING_WM_CHECK names a window that exists. That window
// is watched, so its end (the window manager's) is seen as an event.
void look_for_wm() {
    State& s = state();
    // Cleared first, so every early return leaves no window manager recorded.
    s.wm.check = None;
    ErrorTrap trap;
    Atom type = None;
    std::string raw;
    // A property shorter than one long cannot name a window.
    if (!read_property(s.root, s.atoms.net_supporting_wm_check, &type, &raw) || raw.size() < sizeof(long)) return;
    long id = 0;
    std::memcpy(&id, raw.data(), sizeof id);
    const auto check = static_cast<Window>(id);
    if (check == None) return;
    // Input is selected before the existence check. If the window dies between the two steps, its
    // DestroyNotify still arrives, and note_wm_event clears the record.
    XSelectInput(s.dpy, check, StructureNotifyMask);
    XWindowAttributes attrs;
    // The trap also catches a BadWindow error from the select or the query, which means the window
    // named on the root is stale.
    if (XGetWindowAttributes(s.dpy, check, &attrs) == 0 || trap.failed()) return;
    s.wm.check = check;
}

// A request to the window manager about window `w`: a client message to the root window.
void ask_wm(Window w, Atom message, const std::array<long, 5>& data) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = message;
    ev.xclient.format = 32;
    std::copy(data.begin(), data.end(), ev.xclient.data.l);
    // The event goes to the root with the substructure masks, which is where a window manager
    // listens for client requests. The `window` field names the subject window, not the receiver.
    XSendEvent(display(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// Asks to add or remove one _NET_WM_STATE (source indication 1: a normal application).
void send_wm_state_change(Window w, bool add, Atom state) {
    // The data is the action (1 add, 0 remove), the state atom, no second atom, and the source.
    ask_wm(w, atoms().net_wm_state, {add ? 1 : 0, static_cast<long>(state), 0, 1, 0});
}

// Frame decorations and functions from the window style, for window managers that read Motif hints.
void set_motif_hints(const WindowData& w) {
    enum : unsigned long { kFunctions = 1, kDecorations = 2 };
    enum : unsigned long { kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32 };
    enum : unsigned long {
        kDecorBorder = 2,
        kDecorResize = 4,
        kDecorTitle = 8,
        kDecorMenu = 16,
        kDecorMinimize = 32,
        kDecorMaximize = 64
    };
    // Moving and a border are always allowed. For example, WS_CAPTION|WS_SYSMENU gives the
    // functions move and close, and the decorations border, title and menu.
    unsigned long functions = kFuncMove, decorations = kDecorBorder;
    // A title is drawn for a full caption, or for any window that is not a popup.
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
    // The first word marks both the functions and the decorations words as meaningful. The
    // input-mode and status words stay 0.
    long data[5] = {static_cast<long>(kFunctions | kDecorations), static_cast<long>(functions),
                    static_cast<long>(decorations), 0, 0};
    Atom hints = atoms().motif_wm_hints;
    XChangeProperty(display(), to_window(w.hwnd), hints, hints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data), 5);
}

}  // namespace

void set_title_properties(Window w, const std::string& title) {
    Display* dpy = display();
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int n = static_cast<int>(title.size());
    Atom utf8 = atoms().utf8_string;
    // _NET_WM_NAME is always written as UTF-8, in full.
    XChangeProperty(dpy, w, atoms().net_wm_name, utf8, 8, PropModeReplace, bytes, n);
    std::string latin1;
    // WM_NAME uses the STRING type when every character fits Latin-1. Otherwise it keeps the UTF-8
    // bytes under the UTF8_STRING type.
    if (utf8_to_latin1(title, &latin1)) {
        XChangeProperty(dpy, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
    } else {
        XChangeProperty(dpy, w, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, n);
    }
}

bool read_net_name(Window w, std::string* title) {
    Atom type = None;
    // A _NET_WM_NAME of another type counts as absent, so read_title falls back to WM_NAME.
    return read_property(w, atoms().net_wm_name, &type, title) && type == atoms().utf8_string;
}

// WM_NAME as UTF-8, whatever its encoding.
bool read_wm_name(Window w, std::string* title) {
    Atom type = None;
    std::string raw;
    if (!read_property(w, XA_WM_NAME, &type, &raw)) return false;
    if (type == XA_STRING) {
        *title = latin1_to_utf8(raw.data(), raw.size());
    } else if (type == atoms().compound_text) {
        XTextProperty prop{};
        prop.value = reinterpret_cast<unsigned char*>(raw.data());
        prop.encoding = type;
        prop.format = 8;
        prop.nitems = raw.size();
        char** list = nullptr;
        int n = 0;
        title->clear();
        // A conversion result below Success is an error, and the title stays empty. A positive
        // result still yields the converted list.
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
    // Only the presence of WM_STATE is checked. Its contents are not read.
    return read_property(w, atoms().wm_state, &type, &raw);
}

bool wm_keeps_on_top(Window w) {
    Atom type = None;
    std::string raw;
    if (!read_property(w, atoms().net_wm_state, &type, &raw) || type != XA_ATOM) return false;
    // Each item is one client-side long, and a partial trailing long is ignored.
    for (std::size_t at = 0; at + sizeof(long) <= raw.size(); at += sizeof(long)) {
        long a = 0;
        std::memcpy(&a, raw.data() + at, sizeof a);
        const auto atom = static_cast<Atom>(a);
        // Fullscreen counts as kept on top, like above.
        if (atom == atoms().net_wm_state_above || atom == atoms().net_wm_state_fullscreen) return true;
    }
    return false;
}

bool wm_running() {
    // With no display there is nothing to follow, and nothing is marked as followed.
    if (display() == nullptr) return false;
    State& s = state();
    if (!s.wm.followed) {
        // From here on the root's property changes reach us, so none is missed after this look.
        s.wm.followed = true;
        select_root_events();
        look_for_wm();
    }
    return s.wm.check != None;
}

void note_wm_event(const XEvent& ev) {
    State& s = state();
    // Events are ignored until wm_running has started following, so a stray event cannot start the
    // lookup early.
    if (!s.wm.followed) return;
    if (ev.type == PropertyNotify && ev.xproperty.window == s.root &&
        ev.xproperty.atom == s.atoms.net_supporting_wm_check) {
        // The root's check property changed, so the window manager may have changed too, and the
        // whole lookup runs again.
        look_for_wm();
    } else if (ev.type == DestroyNotify && s.wm.check != None && ev.xdestroywindow.window == s.wm.check) {
        s.wm.check = None;
    }
}

void set_size_hints(const WindowData& w) {
    // Size hints are written only for windows that pass managed().
    if (!w.managed()) return;
    XSizeHints hints{};
    hints.flags = PPosition | PSize;
    hints.x = w.x;
    hints.y = w.y;
    hints.width = static_cast<int>(x_extent(w.width));
    hints.height = static_cast<int>(x_extent(w.height));
    // A window without a thick frame is pinned to its size. For example, 640x480 gives min = max =
    // 640x480, so the window manager offers no resize.
    if ((w.style & WS_THICKFRAME) == 0) {
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = hints.width;
        hints.min_height = hints.max_height = hints.height;
    }
    XSetWMNormalHints(display(), to_window(w.hwnd), &hints);
}

void set_top_level_properties(WindowData& w) {
    Display* dpy = display();
    Window win = to_window(w.hwnd);

    std::string name = program_invocation_short_name;
    std::string cls = name;
    // The class is the program name with an ASCII first letter capitalised, so "viewer" becomes
    // the instance "viewer" and the class "Viewer".
    if (!cls.empty() && cls[0] >= 'a' && cls[0] <= 'z') cls[0] = static_cast<char>(cls[0] - 'a' + 'A');
    XClassHint class_hint{name.data(), cls.data()};
    XSetClassHint(dpy, win, &class_hint);

    Atom protocols[] = {atoms().wm_delete_window};
    // WM_DELETE_WINDOW is advertised, so a close from the frame arrives as a message instead of
    // the connection being killed.
    XSetWMProtocols(dpy, win, protocols, 1);

    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = True;
    wm_hints.initial_state = NormalState;
    XSetWMHints(dpy, win, &wm_hints);

    long pid = static_cast<long>(getpid());
    XChangeProperty(dpy, win, atoms().net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    char host[256] = {};
    // One byte is held back, so the zero-filled buffer stays terminated even when the name is
    // truncated.
    if (gethostname(host, sizeof host - 1) == 0) {
        XChangeProperty(dpy, win, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<unsigned char*>(host), static_cast<int>(std::strlen(host)));
    }

    long type = static_cast<long>(atoms().net_wm_window_type_normal);
    XChangeProperty(dpy, win, atoms().net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);

    if (w.owner != 0) {
        // The transient hint names the owner's top-level window when there is one, else the owner
        // itself.
        HWND owner_top = own_top_level(w.owner);
        XSetTransientForHint(dpy, win, to_window(owner_top != 0 ? owner_top : w.owner));
    }
    set_size_hints(w);
    set_motif_hints(w);
    // State goes last, after the hints it may rely on are in place.
    apply_wm_state(w);
}

void apply_wm_state(WindowData& w) {
    Display* dpy = display();
    // Only top-level windows (no parent) carry _NET_WM_STATE.
    if (dpy == nullptr || w.parent != 0) return;
    const Atoms& a = atoms();
    const Atom all[] = {a.net_wm_state_above, a.net_wm_state_skip_taskbar, a.net_wm_state_skip_pager,
                        a.net_wm_state_maximized_vert, a.net_wm_state_maximized_horz};
    // A tool window is kept off both the taskbar and the pager. Both maximized directions are tied
    // to w.maximized, and only for managed windows.
    const bool on[] = {w.topmost(), (w.exstyle & WS_EX_TOOLWINDOW) != 0, (w.exstyle & WS_EX_TOOLWINDOW) != 0,
                       w.maximized && w.managed(), w.maximized && w.managed()};
    std::vector<long> states;
    for (int i = 0; i < 5; ++i) {
        if (on[i]) states.push_back(static_cast<long>(all[i]));
    }
    Window win = to_window(w.hwnd);
    // The property is replaced outright, so states that are now off disappear from it. A window
    // manager reads this when it maps the window.
    XChangeProperty(dpy, win, atoms().net_wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
    // A window manager owns the state of a mapped window and takes changes as requests.
    if (w.mapped && w.managed() && wm_running()) {
        // A request goes out for all five states, removals included, so states turned off are also
        // cleared from a mapped window.
        for (int i = 0; i < 5; ++i) send_wm_state_change(win, on[i], all[i]);
    }
}

void ask_wm_to_activate(Window w) {
    if (!wm_running()) return;
    // The data is source 1, no timestamp and no currently active window.
    ask_wm(w, atoms().net_active_window, {1, 0, 0, 0, 0});  // from a normal application
}

}  // namespace platform::x11
