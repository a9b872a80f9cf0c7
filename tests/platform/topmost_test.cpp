// A topmost window among other programs' windows and our own: another program's ordinary window that maps
// above it is put back below it, while a window of ours above it (a message box, framed by a window manager
// or not) stays there. Another program's window that is on top in X terms, or that puts itself back above
// ours twice, is a topmost peer and stays above.
#include "platform_fixture.h"
#include "tests/support/stacking.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <ostream>
#include <vector>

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
        return xharness::is_viewable(d, static_cast<Window>(box)) &&
               xharness::is_viewable(d, static_cast<Window>(framed));
    }));
    recorded.clear();
    post_marker(d, box);
    ASSERT_TRUE(pump_until([&] { return recorded.count(kMarker, box) == 1; }));
    EXPECT_TRUE(above(d, static_cast<Window>(box), static_cast<Window>(top)));
    EXPECT_TRUE(above(d, frame, static_cast<Window>(top)));

    // Another program's window maps over all of them: it goes below our topmost window, and our window
    // that was above that one keeps its place above it.
    const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 20, 20, 200, 200, 0, 0, 0);
    XMapWindow(d, other);
    XSync(d, False);
    EXPECT_TRUE(pump_until([&] { return above(d, static_cast<Window>(top), other); }));
    EXPECT_TRUE(above(d, static_cast<Window>(box), static_cast<Window>(top)));

    XDestroyWindow(d, other);
    DestroyWindow(framed);
    XDestroyWindow(d, frame);
    XSync(d, False);
}

// Another program's window as the platform's root watch sees it: a child of the root, perhaps a frame
// around a client window that a window manager manages (WM_STATE) with its _NET_WM_STATE.
struct OtherCase {
    const char* name;
    bool override_redirect;
    bool managed;
    const char* wm_state;  // an atom of the client's _NET_WM_STATE, or nullptr
    bool peer;             // stays above our topmost window from the start
};

void PrintTo(const OtherCase& c, std::ostream* out) { *out << c.name; }

class TopmostOther : public Platform, public testing::WithParamInterface<OtherCase> {
protected:
    void SetUp() override {
        Platform::SetUp();
        XSelectInput(x(), DefaultRootWindow(x()), SubstructureNotifyMask);
        XSync(x(), False);
    }
    void TearDown() override {
        XSelectInput(x(), DefaultRootWindow(x()), NoEventMask);
        restacks_of(0);
        Platform::TearDown();
    }
    // Once the platform has read every event sent to it before now and done what it does about them: the
    // times the root reported `w` restacked since the last count.
    int restacks_of(Window w) {
        if (marker_window != 0) {
            recorded.clear();
            post_marker(x(), marker_window);
            EXPECT_TRUE(pump_until([&] { return recorded.count(kMarker, marker_window) == 1; }));
            sync_platform();
        }
        XSync(x(), False);
        int restacks = 0;
        while (XPending(x()) > 0) {
            XEvent ev;
            XNextEvent(x(), &ev);
            restacks += ev.type == ConfigureNotify && ev.xconfigure.event == DefaultRootWindow(x()) &&
                        ev.xconfigure.window == w;
        }
        return restacks;
    }
    HWND marker_window = 0;
};

TEST_P(TopmostOther, AnOrdinaryWindowIsPutBelowTwiceAndAPeerIsLeftAbove) {
    const OtherCase& c = GetParam();
    Display* d = x();
    const Window root = DefaultRootWindow(d);
    const HWND top = make_window("topmost", WS_POPUP, 0, 0, 300, 300);
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ASSERT_TRUE(pump_until([&] { return xharness::is_viewable(d, static_cast<Window>(top)); }));
    marker_window = top;
    const Window view = static_cast<Window>(top);
    restacks_of(view);

    XSetWindowAttributes attrs{};
    attrs.override_redirect = c.override_redirect ? True : False;
    const Window other = XCreateWindow(d, root, 20, 20, 200, 200, 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect, &attrs);
    if (c.managed) {
        const Window client = XCreateSimpleWindow(d, other, 0, 20, 200, 180, 0, 0, 0);
        const Atom wm_state = XInternAtom(d, "WM_STATE", False);
        long normal[2] = {1, 0};
        XChangeProperty(d, client, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char*>(normal),
                        2);
        std::vector<Atom> states;
        if (c.wm_state != nullptr) states.push_back(XInternAtom(d, c.wm_state, False));
        XChangeProperty(d, client, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
        XMapWindow(d, client);
    }
    XMapWindow(d, other);
    XSync(d, False);

    if (c.peer) {
        // Mapped, and raised again: ours stay below it.
        EXPECT_EQ(restacks_of(view), 0);
        XRaiseWindow(d, other);
        EXPECT_EQ(restacks_of(view), 0);
        EXPECT_TRUE(above(d, other, view));
    } else {
        // Put below when it maps and when it comes back above once; the second time it comes back it is a
        // peer and stays above, however often it raises itself.
        EXPECT_EQ(restacks_of(view), 1);
        EXPECT_TRUE(above(d, view, other));
        XRaiseWindow(d, other);
        EXPECT_EQ(restacks_of(view), 1);
        EXPECT_TRUE(above(d, view, other));
        for (int again = 0; again < 3; ++again) {
            XRaiseWindow(d, other);
            EXPECT_EQ(restacks_of(view), 0) << "raised again " << again;
            EXPECT_TRUE(above(d, other, view));
        }
        // Unmapped and mapped again, it starts afresh.
        XUnmapWindow(d, other);
        XMapWindow(d, other);
        EXPECT_EQ(restacks_of(view), 1);
        EXPECT_TRUE(above(d, view, other));
    }
    XDestroyWindow(d, other);
    XSync(d, False);
}

INSTANTIATE_TEST_SUITE_P(, TopmostOther,
                         testing::Values(OtherCase{"ordinary", false, false, nullptr, false},
                                         OtherCase{"override_redirect", true, false, nullptr, true},
                                         OtherCase{"managed", false, true, nullptr, false},
                                         OtherCase{"managed_above", false, true, "_NET_WM_STATE_ABOVE", true},
                                         OtherCase{"managed_full_screen", false, true, "_NET_WM_STATE_FULLSCREEN",
                                                   true},
                                         OtherCase{"managed_in_override_redirect_frame", true, true, nullptr, false}),
                         [](const testing::TestParamInfo<OtherCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform_test
