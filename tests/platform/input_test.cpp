// Real input through XTest: the wheel through a replaced procedure, keys and their codes, mouse moves
// that pile up, focus and the active window, the cursor.
#include "platform_fixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <string>

#include "platform/x11_internal.h"
#include "tests/support/keyboard.h"

namespace platform_test {
namespace {

LONG saved_wheel_proc = 0;
Recorder hooked;
LRESULT wheel_hook(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_MOUSEWHEEL) hooked.add(h, m, w, l);
    return CallWindowProcA(saved_wheel_proc, h, m, w, l);
}

void wheel_with_key(Display* dpy, unsigned button, KeySym key) {
    const KeyCode code = XKeysymToKeycode(dpy, key);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    xharness::button_click(dpy, button);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
}

TEST_F(Platform, WheelReachesTheHookThenThePreviousProcedureUnchanged) {
    hooked.clear();
    const HWND hwnd = make_active_window("wheel", 100, 100, 200, 200);
    xharness::move_pointer(x(), 150, 170);
    saved_wheel_proc = SetWindowLongA(hwnd, GWL_WNDPROC, ProcHandle(wheel_hook));
    ASSERT_EQ(saved_wheel_proc, ProcHandle(recording_proc));

    struct Case {
        unsigned button;
        KeySym key;  // held during the notch, NoSymbol for none
        int delta;
        WORD flags;
    };
    const Case cases[] = {
        {4, NoSymbol, 120, 0},   // away from the user
        {5, NoSymbol, -120, 0},  // towards the user
        {5, XK_Shift_L, -120, MK_SHIFT},
        {4, XK_Control_L, 120, MK_CONTROL},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("button " + std::to_string(c.button) + " flags " + std::to_string(c.flags));
        if (c.key == NoSymbol) xharness::button_click(x(), c.button);
        else wheel_with_key(x(), c.button, c.key);
        ++n;
        ASSERT_TRUE(pump_until([&] { return recorded.count(WM_MOUSEWHEEL) == n; }));
        ASSERT_EQ(hooked.count(WM_MOUSEWHEEL), n);
        const Seen hook = hooked.of(WM_MOUSEWHEEL).back();
        const Seen orig = recorded.of(WM_MOUSEWHEEL).back();
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(hook.wParam), c.delta);
        EXPECT_EQ(hook.wParam < 0, c.delta < 0) << "the whole wParam is negative exactly when the delta is";
        EXPECT_EQ(LOWORD(static_cast<std::uint32_t>(hook.wParam)), c.flags);
        EXPECT_EQ(hook.lParam, MAKELONG(150, 170)) << "screen position";
        EXPECT_EQ(orig.hwnd, hook.hwnd);
        EXPECT_EQ(orig.wParam, hook.wParam);
        EXPECT_EQ(orig.lParam, hook.lParam);
    }

    EXPECT_EQ(SetWindowLongA(hwnd, GWL_WNDPROC, saved_wheel_proc), ProcHandle(wheel_hook));
    xharness::button_click(x(), 4);
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_MOUSEWHEEL) == n + 1; }));
    EXPECT_EQ(hooked.count(WM_MOUSEWHEEL), n) << "after the procedure is put back the hook sees nothing";
}

// A focus request for a window still hidden waits for it to show, unless a later SetFocus (here for the
// window that already has the focus) takes its place.
TEST_F(Platform, ALaterSetFocusReplacesOneWaitingForItsWindowToShow) {
    const HWND form = make_active_window("focus waits", 0, 0, 300, 300);
    const HWND shown = make_window(nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, form);
    const HWND hidden = make_window(nullptr, WS_CHILD, 70, 10, 50, 50, form);
    ASSERT_TRUE(pump_until([&] { return xharness::is_viewable(x(), shown); }));
    SetFocus(shown);
    ASSERT_TRUE(pump_until([&] { return GetFocus() == shown; }));
    SetFocus(hidden);
    SetFocus(shown);
    ShowWindow(hidden, SW_SHOW);
    ASSERT_TRUE(pump_until([&] { return xharness::is_viewable(x(), hidden); }));
    orv_test::pump_past_server();
    EXPECT_EQ(GetFocus(), shown);
}

TEST_F(Platform, KeysArriveAsVirtualKeyCodesAtTheFocusedWindow) {
    const HWND form = make_active_window("keys", 0, 0, 300, 300);
    const HWND picture = make_window(nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, form);
    ASSERT_TRUE(pump_until([&] { return xharness::is_viewable(x(), picture); }));
    SetFocus(picture);
    ASSERT_TRUE(pump_until([&] { return GetFocus() == picture; }));
    EXPECT_EQ(GetActiveWindow(), form) << "the focus in a child keeps its form active";
    xharness::move_pointer(x(), 600, 600);  // keys follow the focus, not the pointer

    struct Case {
        KeySym sym;
        int vk;
        int ch;  // WM_CHAR after TranslateMessage (the code point), 0 for none
    };
    // Keys without a code of their own still arrive; what they type arrives whole, outside Latin-1 too.
    constexpr int unknown = 0xDF;
    const Case cases[] = {
        {XK_F1, VK_F1, 0},
        {XK_F3, VK_F3, 0},
        {XK_F10, VK_F10, 0},
        {XK_F12, VK_F12, 0},
        {XK_Escape, VK_ESCAPE, 27},
        {XK_Prior, VK_PRIOR, 0},
        {XK_Next, VK_NEXT, 0},
        {XK_End, VK_END, 0},
        {XK_Home, VK_HOME, 0},
        {XK_Left, VK_LEFT, 0},
        {XK_Up, VK_UP, 0},
        {XK_Right, VK_RIGHT, 0},
        {XK_Down, VK_DOWN, 0},
        {XK_Return, VK_RETURN, 13},
        {XK_space, VK_SPACE, ' '},
        {XK_Tab, VK_TAB, 9},
        {XK_BackSpace, VK_BACK, 8},
        {XK_Insert, VK_INSERT, 0},
        {XK_Delete, VK_DELETE, 0},
        {XK_a, 'A', 'a'},
        {XK_z, 'Z', 'z'},
        {XK_0, '0', '0'},
        {XK_7, '7', '7'},
        {XK_eacute, unknown, 0xE9},
        {XK_scedilla, unknown, 0x15F},
        {XK_gbreve, unknown, 0x11F},
        {XK_idotless, unknown, 0x131},
        {XK_Iabovedot, unknown, 0x130},
        {XK_Cyrillic_a, unknown, 0x430},
        {XK_Greek_alpha, unknown, 0x3B1},
        {XK_EuroSign, unknown, 0x20AC},
        {0x0101D11E, unknown, 0x1D11E},  // a Unicode keysym beyond 16 bits
        // The keypad's keys with Num Lock off do what the keys of the same name do.
        {XK_KP_Prior, VK_PRIOR, 0},
        {XK_KP_Next, VK_NEXT, 0},
        {XK_KP_Home, VK_HOME, 0},
        {XK_KP_End, VK_END, 0},
        {XK_KP_Left, VK_LEFT, 0},
        {XK_KP_Up, VK_UP, 0},
        {XK_KP_Right, VK_RIGHT, 0},
        {XK_KP_Down, VK_DOWN, 0},
    };
    orv_test::Keyboard keyboard(x());
    for (const Case& c : cases) {
        // Xlib makes the name of a Unicode keysym anew on each call and never frees it: named here instead.
        char unicode[16];
        std::snprintf(unicode, sizeof unicode, "U+%lX", c.sym - 0x01000000);
        SCOPED_TRACE(c.sym >= 0x01000000 ? unicode : XKeysymToString(c.sym));
        recorded.clear();
        ASSERT_TRUE(keyboard.tap(c.sym));
        ASSERT_TRUE(pump_until([&] { return recorded.count(WM_KEYUP) == 1; }));
        ASSERT_EQ(recorded.count(WM_KEYDOWN, picture), 1);
        const Seen down = recorded.of(WM_KEYDOWN)[0];
        EXPECT_EQ(down.wParam, c.vk);
        EXPECT_EQ(down.lParam & 0xFFFF, 1) << "repeat count";
        EXPECT_EQ(recorded.of(WM_KEYUP)[0].wParam, c.vk);
        EXPECT_EQ(recorded.count(WM_CHAR), c.ch != 0 ? 1 : 0);
        if (c.ch != 0 && recorded.count(WM_CHAR) == 1) {
            EXPECT_EQ(recorded.of(WM_CHAR)[0].wParam, c.ch);
        }
    }
    // A dead key arrives as a key that types nothing; the letter after it types what the two compose.
    recorded.clear();
    ASSERT_TRUE(keyboard.tap(XK_dead_acute));
    ASSERT_TRUE(keyboard.tap(XK_e));
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_KEYUP) == 2; }));
    ASSERT_EQ(recorded.count(WM_KEYDOWN), 2);
    EXPECT_EQ(recorded.of(WM_KEYDOWN)[0].wParam, unknown);
    EXPECT_EQ(recorded.of(WM_KEYDOWN)[1].wParam, 'E');
    ASSERT_EQ(recorded.count(WM_CHAR), 1);
    EXPECT_EQ(recorded.of(WM_CHAR)[0].wParam, 0xE9);

    recorded.clear();
    ASSERT_TRUE(xharness::key_tap(x(), XK_a, XK_Shift_L));
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_CHAR) == 1; }));
    EXPECT_EQ(recorded.of(WM_CHAR)[0].wParam, 'A');
    EXPECT_EQ(recorded.of(WM_KEYDOWN)[0].wParam, VK_SHIFT);
}

// More key presses than the program has translated yet, read at once (a busy program, a key held down, a
// paste): each types its own text, in order. Key messages taken without TranslateMessage leave nothing
// behind that stops or changes later typing.
TEST_F(Platform, AKeyBurstReadBeforeAnyTranslationTypesEveryCharacterInOrder) {
    const HWND hwnd = make_active_window("burst", 0, 0, 300, 300);
    xharness::move_pointer(x(), 600, 600);
    std::string text;
    const char* const letters[] = {"a", "ş", "b", "ğ", "c", "ı", "д", "α", "€", "z"};
    for (int i = 0; i < 600; ++i) text += letters[(i * 7 + i / 10) % 10];
    orv_test::Keyboard keyboard(x());
    ASSERT_TRUE(keyboard.bind({text, "son"}));
    const auto typed = [&] {
        std::u32string out;
        for (const Seen& c : recorded.of(WM_CHAR, hwnd)) out += static_cast<char32_t>(c.wParam);
        return out;
    };

    recorded.clear();
    ASSERT_TRUE(keyboard.type(text));
    settle();  // every key event read before the first TranslateMessage
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_KEYUP, hwnd) == 600; }));
    EXPECT_EQ(recorded.count(WM_KEYDOWN, hwnd), 600);
    EXPECT_EQ(typed(), orv_test::code_points(text)) << "the text typed arrived cut, changed or out of order";

    ASSERT_TRUE(keyboard.type(text));
    settle();
    int ups = 0;
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) ups += msg.message == WM_KEYUP ? 1 : 0;  // never translated
    EXPECT_EQ(ups, 600) << "keys taken without TranslateMessage held back the keys after them";

    recorded.clear();
    ASSERT_TRUE(keyboard.type("son"));
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_KEYUP, hwnd) == 3; }));
    EXPECT_EQ(typed(), U"son");
}

TEST_F(Platform, BurstOfMovesLeavesOneMouseMoveWithTheLastPosition) {
    const HWND hwnd = make_active_window("moves", 0, 0, 400, 300);
    xharness::move_pointer(x(), 5, 5);
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_MOUSEMOVE) >= 1; }));
    recorded.clear();

    int last_x = 0, last_y = 0;
    for (int i = 0; i < 1000; ++i) {
        last_x = 10 + i % 300;
        last_y = 10 + (i * 7) % 250;
        xharness::move_pointer(x(), last_x, last_y);
    }
    const LPARAM last = MAKELONG(static_cast<WORD>(last_x), static_cast<WORD>(last_y));
    MSG msg;
    // Nothing is dispatched while waiting: the queue only takes in the events.
    ASSERT_TRUE(xharness::wait_until([&] {
        return PeekMessageA(&msg, hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE) && msg.lParam == last;
    })) << "the waiting mouse move never reached the last position";
    int moves = 0;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_MOUSEMOVE) continue;
        ++moves;
        EXPECT_EQ(msg.lParam, last);
    }
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(recorded.count(WM_MOUSEMOVE), 0) << "nothing was dispatched meanwhile";
}

TEST_F(Platform, ButtonsArriveWithClientPositionAndFlags) {
    const HWND hwnd = make_active_window("buttons", 100, 100, 200, 200);
    xharness::move_pointer(x(), 130, 140);
    xharness::button_click(x(), 1);
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_LBUTTONUP, hwnd) == 1; }));
    ASSERT_EQ(recorded.count(WM_LBUTTONDOWN, hwnd), 1);
    EXPECT_EQ(recorded.of(WM_LBUTTONDOWN)[0].lParam, MAKELONG(30, 40));
    EXPECT_EQ(recorded.of(WM_LBUTTONDOWN)[0].wParam, MK_LBUTTON);
    EXPECT_EQ(recorded.of(WM_LBUTTONUP)[0].wParam, 0);
    xharness::button_click(x(), 3);
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_RBUTTONUP, hwnd) == 1; }));
}

TEST_F(Platform, AnotherClientTakingTheFocusDeactivatesOurWindow) {
    const HWND hwnd = make_active_window("active", 10, 10, 200, 200);
    EXPECT_EQ(GetFocus(), hwnd);
    ASSERT_GE(recorded.count(WM_ACTIVATE, hwnd), 1);
    EXPECT_EQ(LOWORD(static_cast<std::uint32_t>(recorded.of(WM_ACTIVATE, hwnd).back().wParam)), WA_ACTIVE);
    EXPECT_EQ(recorded.count(WM_SETFOCUS, hwnd), 1);
    recorded.clear();

    auto other = peer({"focus"});
    ASSERT_NE(wait_value(*other, "focused"), 0) << other->output();
    ASSERT_TRUE(pump_until([&] { return GetActiveWindow() == 0 && recorded.count(WM_ACTIVATE) == 1; }));
    const Seen deactivate = recorded.of(WM_ACTIVATE)[0];
    EXPECT_EQ(deactivate.hwnd, hwnd);
    EXPECT_EQ(LOWORD(static_cast<std::uint32_t>(deactivate.wParam)), WA_INACTIVE);
    EXPECT_EQ(deactivate.lParam, 0) << "no window of ours became active";
    EXPECT_EQ(recorded.count(WM_KILLFOCUS, hwnd), 1);
    EXPECT_EQ(GetFocus(), 0);

    // A program in the background cannot take the focus back: the viewer's tick asks for it every time.
    SetFocus(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    orv_test::pump_past_server();
    EXPECT_EQ(GetActiveWindow(), 0);
    EXPECT_EQ(recorded.count(WM_ACTIVATE), 1);
}

TEST_F(Platform, ActivationMovesBetweenOurOwnWindows) {
    const HWND first = make_active_window("first", 10, 10, 100, 100);
    recorded.clear();
    const HWND second = make_active_window("second", 200, 10, 100, 100);
    const auto first_events = recorded.of(WM_ACTIVATE, first);
    ASSERT_EQ(first_events.size(), 1u);
    EXPECT_EQ(LOWORD(static_cast<std::uint32_t>(first_events[0].wParam)), WA_INACTIVE);
    EXPECT_EQ(first_events[0].lParam, second) << "the newly active window of ours";
    const auto second_events = recorded.of(WM_ACTIVATE, second);
    ASSERT_EQ(second_events.size(), 1u);
    EXPECT_EQ(LOWORD(static_cast<std::uint32_t>(second_events[0].wParam)), WA_ACTIVE);
    EXPECT_EQ(second_events[0].lParam, first);
}

TEST_F(Platform, CursorPositionAndDisplayCount) {
    EXPECT_EQ(SetCursorPos(123, 45), TRUE);
    POINT pt{};
    EXPECT_EQ(GetCursorPos(&pt), TRUE);
    EXPECT_EQ(pt.x, 123);
    EXPECT_EQ(pt.y, 45);
    EXPECT_EQ(GetCursorPos(nullptr), FALSE);

    // Two hides need two shows.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(-1), 0) << "any non-zero value shows";
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_EQ(ShowCursor(FALSE), 0);
}

}  // namespace
}  // namespace platform_test
