// The backend's start and end: terminate lets go of everything it held on the display and the next call
// starts it again as the first did; whether a window manager runs is looked up once and then followed
// through events.
#include "platform_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <GL/gl.h>

#include <string>

#include "platform/display.h"
#include "platform/x11_internal.h"
#include "tests/support/gl_window.h"

namespace platform_test {
namespace {

// A current GL context on the window, drawing.
void draw_with_gl(HWND hwnd) {
    const HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, 0);
    ASSERT_GT(orv_test::make_current_gl(dc, orv_test::pixel_format_request(PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER,
                                                                           PFD_TYPE_RGBA, 24, 24)),
              0);
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(SwapBuffers(dc), TRUE);
}

bool exists_on_server(Display* dpy, HWND hwnd) {
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attrs;
    const bool ok = XGetWindowAttributes(dpy, static_cast<Window>(hwnd), &attrs) != 0;
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return ok;
}

std::string net_wm_name(Display* dpy, HWND hwnd) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(dpy, static_cast<Window>(hwnd), XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        out.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return out;
}

TEST_F(Platform, TerminateLetsGoOfEverythingAndTheNextCallStartsAgain) {
    // Everything the backend can hold on the display: a window with its procedure, a GC, an Xft drawable
    // and font, a GL context that is current, a hidden pointer, a thread timer and a waiting message; and a
    // procedure handle, which outlives it.
    const HWND first = CreateWindowExA(0, "before", WS_POPUP | WS_VISIBLE, 10, 10, 120, 90, 0, recording_proc);
    ASSERT_NE(first, 0);
    ASSERT_TRUE(pump_until([&] { return platform::x11::is_viewable(platform::x11::to_window(first)); }));
    const RECT area{0, 0, 120, 90};
    ASSERT_EQ(FillRectColor(GetDC(first), &area, RGB(0, 0, 255)), TRUE);
    ASSERT_EQ(DrawTextUtf8(GetDC(first), 4, 4, "Ağ", FontSpec{}, RGB(255, 255, 255)), TRUE);
    draw_with_gl(first);
    ASSERT_EQ(ShowCursor(FALSE), -1);
    ASSERT_NE(SetTimer(0, 0, 1, nullptr), 0u);
    ASSERT_EQ(PostMessageA(0, WM_USER + 5, 0, 0), TRUE);
    const LONG proc_handle = ProcHandle(recording_proc);
    recorded.clear();

    platform::terminate();

    // The window went the way DestroyWindow takes, and the server no longer has it.
    EXPECT_EQ(recorded.count(WM_DESTROY, first), 1);
    EXPECT_EQ(recorded.count(WM_NCDESTROY, first), 1);
    EXPECT_FALSE(exists_on_server(x(), first));
    // Nothing waits in the queue: neither the posted message nor the timer's ticks.
    {
        FakeClock clock;
        clock.advance(10 * 10'000'000ull);  // ten seconds on: every timer set before has fallen due
        MSG msg;
        EXPECT_EQ(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE), FALSE) << "message " << msg.message << " is left over";
    }
    // A procedure handle from before still names its procedure.
    CallWindowProcA(proc_handle, first, WM_USER + 7, 0, 0);
    EXPECT_EQ(recorded.count(WM_USER + 7, first), 1);

    // The next call starts again: a window with its title (the atoms are interned anew), drawing, GL on
    // the new connection's pixel formats, and the pointer's display counter from 0.
    EXPECT_EQ(platform::display_problem(), "");
    EXPECT_EQ(IsWindow(first), FALSE);
    const HWND second = make_window("after", WS_POPUP | WS_VISIBLE, 10, 10, 120, 90);
    ASSERT_NE(second, 0);
    ASSERT_TRUE(pump_until([&] { return platform::x11::is_viewable(platform::x11::to_window(second)); }));
    EXPECT_EQ(net_wm_name(x(), second), "after");
    ASSERT_EQ(DrawTextUtf8(GetDC(second), 4, 4, "Ağ", FontSpec{}, RGB(0, 0, 0)), TRUE);
    draw_with_gl(second);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    wglMakeCurrent(0, 0);
}

TEST_F(Platform, TerminateBeforeAnyStartAndTwiceInARowIsHarmless) {
    platform::terminate();
    platform::terminate();
    EXPECT_EQ(platform::display_problem(), "");
    const HWND hwnd = make_window("again", WS_POPUP, 0, 0, 10, 10);
    EXPECT_NE(hwnd, 0);
}

// The window manager announces itself by naming a check window on the root (_NET_SUPPORTING_WM_CHECK).
class WindowManagerCheck {
public:
    explicit WindowManagerCheck(Display* dpy) : dpy_(dpy) {}
    ~WindowManagerCheck() {
        XDeleteProperty(dpy_, DefaultRootWindow(dpy_), property());
        if (window_ != 0) XDestroyWindow(dpy_, window_);
        XSync(dpy_, False);
    }
    void announce(Window check) {
        long id = static_cast<long>(check);
        XChangeProperty(dpy_, DefaultRootWindow(dpy_), property(), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&id), 1);
        XSync(dpy_, False);
    }
    Window start() {
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), -10, -10, 1, 1, 0, 0, 0);
        announce(window_);
        return window_;
    }
    void stop() {
        XDestroyWindow(dpy_, window_);
        window_ = 0;
        XSync(dpy_, False);
    }

private:
    Atom property() { return XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False); }
    Display* dpy_;
    Window window_ = 0;
};

TEST_F(Platform, WindowManagerIsLookedUpOnceAndFollowedThroughEvents) {
    platform::terminate();  // a fresh start: nobody has asked yet
    namespace x11 = platform::x11;
    ASSERT_NE(x11::display(), nullptr);
    EXPECT_FALSE(x11::wm_running());

    // Asking again makes no request: the answer is kept, not fetched.
    const unsigned long before = NextRequest(x11::display());
    for (int i = 0; i < 10; ++i) x11::wm_running();
    EXPECT_EQ(NextRequest(x11::display()), before);

    WindowManagerCheck wm(x());
    wm.start();
    EXPECT_TRUE(pump_until([] { return x11::wm_running(); })) << "a window manager that starts is not seen";
    wm.stop();
    EXPECT_TRUE(pump_until([] { return !x11::wm_running(); }))
        << "a window manager that ends is still taken as running";
    // A check window that does not exist names no window manager.
    wm.announce(0x3FFFFF);
    const Window other = XCreateSimpleWindow(x(), DefaultRootWindow(x()), -10, -10, 1, 1, 0, 0, 0);
    XSync(x(), False);
    settle();
    EXPECT_FALSE(x11::wm_running());
    wm.announce(other);
    EXPECT_TRUE(pump_until([] { return x11::wm_running(); })) << "a second window manager is not seen";
    XDestroyWindow(x(), other);
    XSync(x(), False);
    EXPECT_TRUE(pump_until([] { return !x11::wm_running(); }));
}

}  // namespace
}  // namespace platform_test
