// Keyboard and mouse events turned into messages, what keys type (through the X input method, as Unicode
// code points for WM_CHAR), and the pointer: position and visibility.
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/impl.h"
#include "platform/x11_internal.h"

namespace platform::x11 {

using namespace win32;

namespace {

// Keys we have no code for still arrive, so that any key press is seen.
constexpr int kUnknownKey = 0xDF;

int virtual_key(KeySym sym) {
    if (sym >= XK_a && sym <= XK_z) return static_cast<int>(sym - XK_a) + 'A';
    if (sym >= XK_A && sym <= XK_Z) return static_cast<int>(sym - XK_A) + 'A';
    if (sym >= XK_0 && sym <= XK_9) return static_cast<int>(sym - XK_0) + '0';
    if (sym >= XK_F1 && sym <= XK_F12) return static_cast<int>(sym - XK_F1) + VK_F1;
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<int>(sym - XK_KP_0) + 96;
    switch (sym) {
        case XK_BackSpace: return VK_BACK;
        case XK_Tab:
        case XK_ISO_Left_Tab: return VK_TAB;
        case XK_Return:
        case XK_KP_Enter: return VK_RETURN;
        case XK_Shift_L:
        case XK_Shift_R: return VK_SHIFT;
        case XK_Control_L:
        case XK_Control_R: return VK_CONTROL;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
        case XK_ISO_Level3_Shift: return VK_MENU;
        case XK_Pause: return 19;
        case XK_Caps_Lock: return 20;
        case XK_Escape: return VK_ESCAPE;
        case XK_space:
        case XK_KP_Space: return VK_SPACE;
        case XK_Prior:
        case XK_KP_Prior: return VK_PRIOR;
        case XK_Next:
        case XK_KP_Next: return VK_NEXT;
        case XK_End:
        case XK_KP_End: return VK_END;
        case XK_Home:
        case XK_KP_Home: return VK_HOME;
        case XK_Left:
        case XK_KP_Left: return VK_LEFT;
        case XK_Up:
        case XK_KP_Up: return VK_UP;
        case XK_Right:
        case XK_KP_Right: return VK_RIGHT;
        case XK_Down:
        case XK_KP_Down: return VK_DOWN;
        case XK_Print: return 44;
        case XK_Insert:
        case XK_KP_Insert: return VK_INSERT;
        case XK_Delete:
        case XK_KP_Delete: return VK_DELETE;
        case XK_Super_L: return 91;
        case XK_Super_R: return 92;
        case XK_Menu: return 93;
        case XK_KP_Multiply: return 106;
        case XK_KP_Add: return 107;
        case XK_KP_Subtract: return 109;
        case XK_KP_Decimal: return 110;
        case XK_KP_Divide: return 111;
        case XK_Num_Lock: return 144;
        case XK_Scroll_Lock: return 145;
        case XK_semicolon: return 0xBA;
        case XK_equal: return 0xBB;
        case XK_comma: return 0xBC;
        case XK_minus: return 0xBD;
        case XK_period: return 0xBE;
        case XK_slash: return 0xBF;
        case XK_grave: return 0xC0;
        case XK_bracketleft: return 0xDB;
        case XK_backslash: return 0xDC;
        case XK_bracketright: return 0xDD;
        case XK_apostrophe: return 0xDE;
        case NoSymbol: return 0;
        default: return kUnknownKey;
    }
}

WORD mouse_flags(unsigned state) {
    WORD flags = 0;
    if (state & Button1Mask) flags |= MK_LBUTTON;
    if (state & Button2Mask) flags |= MK_MBUTTON;
    if (state & Button3Mask) flags |= MK_RBUTTON;
    if (state & ShiftMask) flags |= MK_SHIFT;
    if (state & ControlMask) flags |= MK_CONTROL;
    return flags;
}

LPARAM point_param(int x, int y) {
    return MAKELONG(static_cast<WORD>(static_cast<std::int16_t>(x)), static_cast<WORD>(static_cast<std::int16_t>(y)));
}

// ---- Text: the input method and its contexts ---------------------------------------------------------------

// The input method's server went away, and every context with it: the next key press opens one anew.
void input_method_gone(XIM, XPointer, XPointer) {
    auto& t = state().text;
    t.im = nullptr;
    t.contexts.clear();
    t.focused = nullptr;
    t.opened = false;
}

// Text without a window of the input method's own: no preedit or status area to place or draw.
bool serves_plain_text(XIM im) {
    XIMStyles* styles = nullptr;
    if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr) return false;
    bool found = false;
    for (unsigned short i = 0; i < styles->count_styles; ++i)
        found = found || styles->supported_styles[i] == (XIMPreeditNothing | XIMStatusNothing);
    XFree(styles);
    return found;
}

// The modifiers in force name an input method server ("@im=name", other than Xlib's own "none" or "local").
bool names_server(const char* modifiers) {
    const char* at = std::strstr(modifiers, "@im=");
    if (at == nullptr) return false;
    const std::string name(at + 4, std::strcspn(at + 4, "@"));
    return !name.empty() && name != "none" && name != "local";
}

XIM open_input_method(Display* dpy, const char* modifiers, bool* own) {
    const char* in_force = XSetLocaleModifiers(modifiers);
    if (in_force == nullptr) return nullptr;
    *own = !names_server(in_force);
    XIM im = XOpenIM(dpy, nullptr, nullptr, nullptr);
    if (im != nullptr && !serves_plain_text(im)) {
        XCloseIM(im);
        im = nullptr;
    }
    return im;
}

// The user's input method ($XMODIFIERS), else Xlib's own, which needs no server and turns every keysym
// into its character; nullptr when neither opens.
XIM input_method() {
    auto& t = state().text;
    if (!t.opened) {
        t.opened = true;
        t.im = open_input_method(display(), "", &t.own_method);
        if (t.im == nullptr) t.im = open_input_method(display(), "@im=none", &t.own_method);
        if (t.im != nullptr) {
            XIMCallback gone{nullptr, input_method_gone};
            XSetIMValues(t.im, XNDestroyCallback, &gone, nullptr);
        }
    }
    return t.im;
}

// The input context of a window of ours, made on its first key press, and given the input method's focus.
XIC input_context(Window w) {
    XIM im = input_method();
    if (im == nullptr) return nullptr;
    auto& t = state().text;
    auto it = t.contexts.find(w);
    if (it == t.contexts.end()) {
        XIC made = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w, XNFocusWindow,
                             w, nullptr);
        it = t.contexts.emplace(w, made).first;  // nullptr too: not asked again
    }
    XIC ic = it->second;
    if (ic != nullptr && ic != t.focused) {
        if (t.focused != nullptr) XUnsetICFocus(t.focused);
        XSetICFocus(ic);
        t.focused = ic;
    }
    return ic;
}

// UTF-8 (as Xutf8LookupString gives it) to code points; a malformed sequence is skipped.
std::size_t decode_utf8(const char* text, int length, char32_t (&out)[max_typed]) {
    std::size_t count = 0;
    int i = 0;
    while (i < length && count < max_typed) {
        const auto lead = static_cast<unsigned char>(text[i++]);
        int more = 0;
        char32_t c = lead;
        if (lead >= 0xF0 && lead < 0xF5) more = 3, c = lead & 0x07;
        else if (lead >= 0xE0) more = 2, c = lead & 0x0F;
        else if (lead >= 0xC2) more = 1, c = lead & 0x1F;
        else if (lead >= 0x80) continue;
        bool whole = i + more <= length;
        for (int k = 0; whole && k < more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!whole) continue;
        i += more;
        out[count++] = c;
    }
    return count;
}

// What a key press types, as code points, and its keysym: through the window's input context, else (no
// input method) the Latin-1 character or the Unicode keysym that XLookupString gives.
std::size_t typed_by(XKeyEvent& ev, KeySym* sym, char32_t (&out)[max_typed]) {
    char small[64];
    std::vector<char> large;
    char* buffer = small;
    int size = sizeof small;
    std::size_t count = 0;
    if (XIC ic = input_context(ev.window)) {
        Status status = 0;
        int n = Xutf8LookupString(ic, &ev, buffer, size, sym, &status);
        if (status == XBufferOverflow) {
            large.resize(static_cast<std::size_t>(n));
            buffer = large.data();
            size = n;
            n = Xutf8LookupString(ic, &ev, buffer, size, sym, &status);
        }
        if (status != XLookupKeySym && status != XLookupBoth) *sym = NoSymbol;
        if (status == XLookupChars || status == XLookupBoth) count = decode_utf8(buffer, std::min(n, size), out);
    } else {
        const int n = XLookupString(&ev, buffer, size, sym, nullptr);
        if (n == 1) out[count++] = static_cast<unsigned char>(buffer[0]);
        else if (*sym >= 0x01000100 && *sym <= 0x0110FFFF) out[count++] = static_cast<char32_t>(*sym - 0x01000000);
    }
    explicit_bzero(buffer, static_cast<std::size_t>(size));
    // Delete types nothing.
    count = static_cast<std::size_t>(std::remove(out, out + count, char32_t{0x7F}) - out);
    return count;
}

// The slot of a key's typed text, from the key message's lParam (bits 16-23).
unsigned slot_of(LPARAM key) { return (static_cast<std::uint32_t>(key) >> 16) & 0xFF; }

// A slot, 1 to 255, that holds no text: the first after the slot filled last. When every slot holds text,
// the texts whose key message no longer waits (taken without TranslateMessage, or dropped with its window)
// are let go. 0 when the text of every slot still waits for TranslateMessage.
unsigned free_slot() {
    auto& t = state().text;
    for (unsigned i = 0; i < 255; ++i) {
        const unsigned slot = (t.last + i) % 255 + 1;
        if (t.typed[slot].count == 0) return slot;
    }
    std::array<bool, 256> waiting{};
    for_each_posted([&](const MSG& m) {
        if (m.message == WM_KEYDOWN) waiting[slot_of(m.lParam)] = true;
    });
    unsigned found = 0;
    for (unsigned i = 0; i < 255; ++i) {
        const unsigned slot = (t.last + i) % 255 + 1;
        if (waiting[slot]) continue;
        explicit_bzero(&t.typed[slot], sizeof t.typed[slot]);
        if (found == 0) found = slot;
    }
    return found;
}

// Keeps what a key press typed for TranslateMessage; the slot goes into the key's lParam. read_events
// reads no key press while no slot is free, so a slot taken here never holds text still waiting.
unsigned keep_typed(const char32_t (&chars)[max_typed], std::size_t count) {
    const unsigned slot = free_slot();
    if (slot == 0) return 0;
    auto& t = state().text;
    t.last = static_cast<std::uint8_t>(slot);
    std::copy(chars, chars + count, t.typed[slot].chars.begin());
    t.typed[slot].count = count;
    return slot;
}

KeySym keysym_of(XKeyEvent& ev) {
    KeySym sym = NoSymbol;
    char ignored[8];
    XLookupString(&ev, ignored, sizeof ignored, &sym, nullptr);
    return sym;
}

// lParam of key messages: repeat count 1 in bits 0-15; bits 16-23 name what the press typed (where Win32
// puts the scan code, which nothing here reads) so that TranslateMessage can post WM_CHAR; bit 30 the
// previous key state; bit 31 set for a release.
void post_key(XKeyEvent& ev, bool press, KeySym sym, const char32_t (&chars)[max_typed], std::size_t count) {
    int vk = virtual_key(XLookupKeysym(&ev, 0));
    if (vk == 0) vk = virtual_key(sym);

    HWND target = impl::GetFocus();
    if (target == 0) target = to_hwnd(ev.window);
    if (own(target) == nullptr) return;
    if (vk == 0) {
        // Text that an input method sends without a key of its own: characters only, as an IME gives them.
        for (std::size_t i = 0; i < count; ++i) post_own(target, WM_CHAR, static_cast<WPARAM>(chars[i]), 1);
        return;
    }

    bool& down = state().keys_down[static_cast<std::size_t>(vk) & 0xFF];
    std::uint32_t lparam = 1u;
    if (count > 0) lparam |= keep_typed(chars, count) << 16;
    if (press) {
        if (down) lparam |= 1u << 30;
        down = true;
    } else {
        lparam |= (1u << 30) | (1u << 31);
        down = false;
    }
    post_own(target, press ? WM_KEYDOWN : WM_KEYUP, vk, static_cast<LPARAM>(lparam));
}

}  // namespace

void handle_key(XKeyEvent& ev, bool press) {
    KeySym sym = NoSymbol;
    char32_t chars[max_typed] = {};
    const std::size_t count = press ? typed_by(ev, &sym, chars) : 0;
    if (!press) sym = keysym_of(ev);
    auto& t = state().text;
    if (press && ev.keycode == 0 && t.composing_key != 0) {
        // What a compose sequence made comes back without a key: it is the key's that ended the sequence.
        ev.keycode = t.composing_key;
        t.composing_key = 0;
    }
    post_key(ev, press, sym, chars, count);
    explicit_bzero(chars, sizeof chars);
}

bool filter_input(XEvent& ev) {
    const bool key = ev.type == KeyPress || ev.type == KeyRelease;
    const unsigned keycode = key ? ev.xkey.keycode : 0;
    if (!XFilterEvent(&ev, None)) return false;
    auto& t = state().text;
    if (!key || keycode == 0 || !t.own_method) return true;
    // Xlib's own method: the key that ends a compose sequence comes back without its key code, carrying
    // what the sequence made; any other key it takes (a dead key, a key inside a sequence) never comes
    // back, and still arrives as a key that types nothing, as a dead key does on Win32. (A server gives
    // back the keys it does not use.)
    if (ev.type == KeyPress && ev.xkey.keycode == 0) {
        t.composing_key = keycode;
        return true;
    }
    ev.xkey.keycode = keycode;
    const char32_t none[max_typed] = {};
    post_key(ev.xkey, ev.type == KeyPress, keysym_of(ev.xkey), none, 0);
    return true;
}

bool room_for_key() { return free_slot() != 0; }

std::size_t take_typed(LPARAM key_down, char32_t (&out)[max_typed]) {
    const unsigned slot = slot_of(key_down);
    if (slot == 0) return 0;
    TypedText& kept = state().text.typed[slot];
    const std::size_t count = kept.count;
    std::copy(kept.chars.begin(), kept.chars.begin() + static_cast<std::ptrdiff_t>(count), out);
    explicit_bzero(&kept, sizeof kept);
    return count;
}

void forget_input_context(Window w) {
    auto& t = state().text;
    const auto it = t.contexts.find(w);
    if (it == t.contexts.end()) return;
    if (it->second != nullptr) {
        if (t.focused == it->second) t.focused = nullptr;
        XDestroyIC(it->second);
    }
    t.contexts.erase(it);
}

void close_input_method() {
    auto& t = state().text;
    for (auto& [w, ic] : t.contexts)
        if (ic != nullptr) XDestroyIC(ic);
    t.contexts.clear();
    t.focused = nullptr;
    if (t.im != nullptr) XCloseIM(t.im);
    t.im = nullptr;
    t.opened = false;
    explicit_bzero(t.typed.data(), sizeof t.typed);
}

void handle_button(XButtonEvent& ev, bool press) {
    const HWND hwnd = to_hwnd(ev.window);
    if (own(hwnd) == nullptr) return;
    WORD flags = mouse_flags(ev.state);
    if (ev.button == Button4 || ev.button == Button5) {
        if (!press) return;
        // Forward (away from the user) is button 4 and a positive delta.
        const std::int16_t delta = ev.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
        HWND target = impl::GetFocus();
        if (target == 0) target = hwnd;
        post_own(target, WM_MOUSEWHEEL, MAKELONG(flags, static_cast<WORD>(delta)), point_param(ev.x_root, ev.y_root));
        return;
    }
    UINT msg = 0;
    WORD button_flag = 0;
    switch (ev.button) {
        case Button1:
            msg = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            button_flag = MK_LBUTTON;
            break;
        case Button2:
            msg = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            button_flag = MK_MBUTTON;
            break;
        case Button3:
            msg = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            button_flag = MK_RBUTTON;
            break;
        default: return;
    }
    // The flags tell the state after the event, as Win32 reports them (MK_LBUTTON set in WM_LBUTTONDOWN).
    flags = press ? static_cast<WORD>(flags | button_flag) : static_cast<WORD>(flags & ~button_flag);
    post_own(hwnd, msg, flags, point_param(ev.x, ev.y));
}

void handle_motion(XMotionEvent& ev) {
    const HWND hwnd = to_hwnd(ev.window);
    if (own(hwnd) == nullptr) return;
    post_own(hwnd, WM_MOUSEMOVE, mouse_flags(ev.state), point_param(ev.x, ev.y));
}

}  // namespace platform::x11

namespace platform::impl {

using namespace x11;

BOOL SetCursorPos(int x, int y) {
    Display* dpy = display();
    if (dpy == nullptr) return FALSE;
    XWarpPointer(dpy, None, root(), 0, 0, 0, 0, x, y);
    XFlush(dpy);
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    Display* dpy = display();
    if (dpy == nullptr || point == nullptr) return FALSE;
    Window root_return = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(dpy, root(), &root_return, &child, &rx, &ry, &wx, &wy, &mask)) return FALSE;
    point->x = rx;
    point->y = ry;
    return TRUE;
}

// The display counter starts at 0; the pointer is hidden while it is below 0.
int ShowCursor(BOOL show) {
    int& count = state().cursor_count;
    const bool was_hidden = count < 0;
    count += show ? 1 : -1;
    const bool hidden = count < 0;
    if (hidden != was_hidden && has_xfixes()) {
        if (hidden) XFixesHideCursor(display(), root());
        else XFixesShowCursor(display(), root());
        XFlush(display());
    }
    return count;
}

}  // namespace platform::impl
