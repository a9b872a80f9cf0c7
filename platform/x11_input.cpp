// Keyboard and mouse events turned into messages, and the pointer: position and visibility.
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <array>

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

}  // namespace

// lParam of key messages: repeat count 1 in bits 0-15; bits 16-23 carry the key's Latin-1 character
// (where Win32 puts the scan code, which nothing here reads) so that TranslateMessage
// can post WM_CHAR; bit 30 the previous key state; bit 31 set for a release.
void handle_key(XKeyEvent& ev, bool press) {
    int vk = virtual_key(XLookupKeysym(&ev, 0));
    char text[8] = {};
    KeySym sym = NoSymbol;
    const int n = XLookupString(&ev, text, sizeof text, &sym, nullptr);
    if (vk == 0) vk = virtual_key(sym);
    if (vk == 0) return;
    unsigned ch = n == 1 ? static_cast<unsigned char>(text[0]) : 0u;
    if (ch == 0x7F) ch = 0;  // Delete types nothing

    HWND target = impl::GetFocus();
    if (target == 0) target = to_hwnd(ev.window);
    if (own(target) == nullptr) return;

    bool& down = state().keys_down[static_cast<std::size_t>(vk) & 0xFF];
    std::uint32_t lparam = 1u | (ch << 16);
    if (press) {
        if (down) lparam |= 1u << 30;
        down = true;
    } else {
        lparam |= (1u << 30) | (1u << 31);
        down = false;
    }
    post_own(target, press ? WM_KEYDOWN : WM_KEYUP, vk, static_cast<LPARAM>(lparam));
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
        if (hidden)
            XFixesHideCursor(display(), root());
        else
            XFixesShowCursor(display(), root());
        XFlush(display());
    }
    return count;
}

}  // namespace platform::impl
