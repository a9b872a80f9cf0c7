// A topmost window among other programs' windows and our own: another program's window that maps above it
// is put back below it, while a window of ours above it (a message box, framed by a window manager or not)
// stays there.
#include "platform_fixture.h"
#include "tests/support/stacking.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace platform_test {
namespace {

constexpr UINT kMarker = WM_USER + 7;

using orv_test::above;

// A message posted through the server after everything the server has sent us so far: once our window
// procedure has it, every earlier event has been handled.
void post_marker(Display* d, HWND hwnd) {
    char name[32];
    std::snprintf(name, sizeof name, "WIN32_MSG_%04X", kMarker);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<Window>(hwnd);
    ev.xclient.message_type = XInternAtom(d, name, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = kMarker;
    XSendEvent(d, static_cast<Window>(hwnd), False, NoEventMask, &ev);
    XSync(d, False);
}

TEST_F(Platform, TopmostWindowGoesBackAboveAnotherProgramsWindowButNotAboveOurOwn) {
    Display* d = x();
    const HWND top = make_window("topmost", WS_POPUP, 0, 0, 300, 300);
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ASSERT_TRUE(pump_until([&] { return xharness::is_viewable(d, static_cast<Window>(top)); }));

    // Two windows of ours shown after it lie above it and stay there; one of them in a frame, as a window
    // manager frames a message box: the frame holds ours, so it is no window of another program.
    const HWND box = make_window("ours above", WS_CAPTION | WS_SYSMENU, 40, 40, 120, 80);
    const HWND framed = make_window("ours framed", WS_CAPTION | WS_SYSMENU, 10, 10, 100, 60);
    ShowWindow(box, SW_SHOW);
    const Window frame = XCreateSimpleWindow(d, DefaultRootWindow(d), 150, 150, 120, 80, 0, 0, 0);
    XReparentWindow(d, static_cast<Window>(framed), frame, 10, 10);
    XMapWindow(d, frame);
    XSync(d, False);
    ShowWindow(framed, SW_SHOW);
    ASSERT_TRUE(pump_until([&] {
        return xharness::is_viewable(d, static_cast<Window>(box)) && xharness::is_viewable(d, static_cast<Window>(framed));
    }));
    recorded.clear();
    post_marker(d, box);
    ASSERT_TRUE(pump_until([&] { return recorded.count(kMarker, box) == 1; }));
    EXPECT_TRUE(above(d, static_cast<Window>(box), static_cast<Window>(top)));
    EXPECT_TRUE(above(d, frame, static_cast<Window>(top)));

    // Another program's window maps over all of them: it goes below our topmost window, and our window
    // that was above that one keeps its place above it.
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    const Window other = XCreateWindow(d, DefaultRootWindow(d), 20, 20, 200, 200, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect, &attrs);
    XMapWindow(d, other);
    XSync(d, False);
    EXPECT_TRUE(pump_until([&] { return above(d, static_cast<Window>(top), other); }));
    EXPECT_TRUE(above(d, static_cast<Window>(box), static_cast<Window>(top)));

    XDestroyWindow(d, other);
    DestroyWindow(framed);
    XDestroyWindow(d, frame);
    XSync(d, False);
}

}  // namespace
}  // namespace platform_test
