// Round trips to the X server: an error trap waits only for what it has not learnt yet, and an error still
// belongs to the trap of its request whenever it arrives; a buffer swap asks nothing beyond GLX's own
// requests; keeping the focus asks nothing, and the focus kept from the focus events still sees another
// program take it at the next look at the queue.
#include "platform_fixture.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11_internal.h"
#include "tests/support/gl_window.h"

namespace platform_test {
namespace {

// XSync and XGetInputFocus calls made by this program (the platform is linked into it), not by the
// libraries it uses.
int own_syncs = 0;
int own_focus_reads = 0;

bool from_this_program(const void* address) {
    static Dl_info mine{};
    static const bool known = dladdr(reinterpret_cast<void*>(&from_this_program), &mine) != 0;
    Dl_info theirs{};
    return known && dladdr(address, &theirs) != 0 && theirs.dli_fbase == mine.dli_fbase;
}

}  // namespace
}  // namespace platform_test

extern "C" int XSync(Display* dpy, Bool discard) {
    using Real = int (*)(Display*, Bool);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XSync"));
    if (platform_test::from_this_program(__builtin_return_address(0))) ++platform_test::own_syncs;
    return real(dpy, discard);
}

extern "C" int XGetInputFocus(Display* dpy, Window* focus, int* revert) {
    using Real = int (*)(Display*, Window*, int*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XGetInputFocus"));
    if (platform_test::from_this_program(__builtin_return_address(0))) ++platform_test::own_focus_reads;
    return real(dpy, focus, revert);
}

namespace platform_test {
namespace {

using platform::x11::ErrorTrap;

Display* ours() { return platform::x11::display(); }

// What a piece of code asked of the server on the platform's connection.
struct Cost {
    unsigned long requests = 0;
    int syncs = 0;
    int focus_reads = 0;
};

Cost cost_of(const std::function<void()>& code) {
    const unsigned long requests = XNextRequest(ours());
    const int syncs = own_syncs;
    const int focus_reads = own_focus_reads;
    code();
    return Cost{XNextRequest(ours()) - requests, own_syncs - syncs, own_focus_reads - focus_reads};
}

class RoundTrips : public Platform {
protected:
    void SetUp() override {
        Platform::SetUp();
        ASSERT_NE(ours(), nullptr);
        gone_ = gone_window();
        live_ = XCreateSimpleWindow(x(), DefaultRootWindow(x()), 0, 0, 10, 10, 0, 0, 0);
        XSync(x(), False);
    }
    void TearDown() override {
        XDestroyWindow(x(), live_);
        XSync(x(), False);
        Platform::TearDown();
    }

    // A form with a picture inside that holds the focus, as the viewer keeps it.
    void make_focused_picture() {
        form_ = make_active_window("round trips", 0, 0, 300, 200);
        picture_ = make_window(nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, form_);
        ASSERT_TRUE(pump_until([&] { return xharness::is_viewable(x(), static_cast<Window>(picture_)); }));
        SetFocus(picture_);
        ASSERT_TRUE(pump_until([&] { return GetFocus() == picture_; }));
    }

    Window gone_ = 0;
    Window live_ = 0;
    HWND form_ = 0;
    HWND picture_ = 0;
};

TEST_F(RoundTrips, ATrapWaitsOnlyForWhatItHasNotLearnt) {
    struct Case {
        const char* name;
        std::function<void(Display*, Window gone, Window live)> requests;
        bool fails;
        int syncs;  // made by failed()
    };
    auto attributes = [](Display* d, Window w) {
        XWindowAttributes attrs;
        XGetWindowAttributes(d, w, &attrs);
    };
    const Case cases[] = {
        {"no request", [](Display*, Window, Window) {}, false, 0},
        {"a reply", [&](Display* d, Window, Window live) { attributes(d, live); }, false, 0},
        {"an error in place of the reply", [&](Display* d, Window gone, Window) { attributes(d, gone); }, true, 0},
        {"no reply, refused", [](Display* d, Window gone, Window) { XMapWindow(d, gone); }, true, 1},
        {"no reply, done", [](Display* d, Window, Window live) { XMapWindow(d, live); }, false, 1},
        {"no reply, refused, then a reply",
         [&](Display* d, Window gone, Window live) {
             XMapWindow(d, gone);
             attributes(d, live);
         },
         true, 0},
    };
    StderrCapture err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ErrorTrap> trap;
        EXPECT_EQ(cost_of([&] { trap.emplace(); }).requests, 0u) << "a trap starts without a request";
        c.requests(ours(), gone_, live_);
        bool failed = false;
        const Cost learning = cost_of([&] { failed = trap->failed(); });
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(learning.syncs, c.syncs);
        EXPECT_EQ(cost_of([&] { EXPECT_EQ(trap->failed(), c.fails); }).syncs, 0) << "asked again: known";
        EXPECT_EQ(cost_of([&] { trap.reset(); }).requests, 0u) << "a trap ends without a request";
    }
    sync_platform();
    EXPECT_EQ(err.text(), "");
}

TEST_F(RoundTrips, AnErrorBelongsToTheTrapOfItsRequest) {
    StderrCapture err;
    {
        // Ended before the error came back: it is still that trap's, and a later trap does not see it.
        {
            ErrorTrap ended;
            XMapWindow(ours(), gone_);
        }
        ErrorTrap later;
        XMapWindow(ours(), live_);
        EXPECT_FALSE(later.failed());
    }
    {
        // Made inside the outer trap before the inner one began: the outer trap's, although it comes back
        // while the inner one waits.
        ErrorTrap outer;
        XMapWindow(ours(), gone_);
        {
            ErrorTrap inner;
            XMapWindow(ours(), live_);
            EXPECT_FALSE(inner.failed());
        }
        EXPECT_TRUE(outer.failed());
        EXPECT_EQ(outer.error_code(), BadWindow);
    }
    {
        // Made inside the inner trap: the inner trap's alone.
        ErrorTrap outer;
        {
            ErrorTrap inner;
            XMapWindow(ours(), gone_);
            EXPECT_TRUE(inner.failed());
        }
        EXPECT_FALSE(outer.failed());
    }
    sync_platform();
    EXPECT_EQ(err.text(), "") << "every error above was a trap's";

    // Made before any trap: a fault, reported, although it comes back while a trap waits.
    StderrCapture fault;
    XUnmapWindow(ours(), gone_);
    {
        ErrorTrap trap;
        XMapWindow(ours(), live_);
        EXPECT_FALSE(trap.failed());
    }
    const std::string text = fault.text();
    EXPECT_NE(text.find("X error BadWindow"), std::string::npos) << text;
    EXPECT_NE(text.find("in request X_UnmapWindow"), std::string::npos) << text;
}

TEST_F(RoundTrips, AWindowOfOursIsMadeWithoutWaiting) {
    HWND form = 0, child = 0;
    const Cost making = cost_of([&] {
        form = CreateWindowExA(0, "made", WS_POPUP, 0, 0, 50, 50, 0, recording_proc);
        child = CreateWindowExA(0, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, form, recording_proc);
    });
    ASSERT_NE(form, 0);
    ASSERT_NE(child, 0);
    EXPECT_EQ(making.syncs, 0);
    // Another program's window may be gone: there the answer is waited for.
    EXPECT_EQ(CreateWindowExA(0, nullptr, WS_CHILD, 0, 0, 5, 5, static_cast<HWND>(gone_), nullptr), 0);
    const HWND inside = CreateWindowExA(0, nullptr, WS_CHILD, 0, 0, 5, 5, static_cast<HWND>(live_), nullptr);
    EXPECT_NE(inside, 0);
    DestroyWindow(inside);
    DestroyWindow(form);
}

// Our own window was there a moment ago: its icon and its pixel format are set without waiting for the
// server. Another program's window may be gone, and there the answer is waited for.
TEST_F(RoundTrips, OurWindowsIconAndPixelFormatAreSetWithoutASync) {
    const HWND hwnd = make_window("icon and format", WS_POPUP, 0, 0, 64, 48);
    const std::uint32_t argb[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu};
    BOOL set = FALSE;
    EXPECT_EQ(cost_of([&] { set = SetWindowIcon(hwnd, 2, 2, argb); }).syncs, 0);
    EXPECT_EQ(set, TRUE);
    EXPECT_EQ(SetWindowIcon(static_cast<HWND>(gone_), 2, 2, argb), FALSE);

    const HDC dc = GetDC(hwnd);
    const PIXELFORMATDESCRIPTOR pfd = orv_test::pixel_format_request(PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER,
                                                                     PFD_TYPE_RGBA, 24, 24);
    const int format = ChoosePixelFormat(dc, &pfd);
    ASSERT_NE(format, 0);
    EXPECT_EQ(cost_of([&] { set = SetPixelFormat(dc, format, &pfd); }).syncs, 0);
    EXPECT_EQ(set, TRUE);
    EXPECT_EQ(GetPixelFormat(dc), format);
}

TEST_F(RoundTrips, ASwapAsksNothingBeyondGlxsOwnRequests) {
    const HWND hwnd = make_active_window("swaps", 0, 0, 64, 48);
    const HDC dc = GetDC(hwnd);
    const PIXELFORMATDESCRIPTOR request = orv_test::pixel_format_request(PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 24, 24);
    ASSERT_GT(orv_test::make_current_gl(dc, request), 0);
    for (int i = 0; i < 3; ++i) {  // the first swaps set up what the later ones use
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(SwapBuffers(dc), TRUE);
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        const Cost glx = cost_of([&] { glXSwapBuffers(ours(), static_cast<Window>(hwnd)); });
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        BOOL swapped = FALSE;
        const Cost swap = cost_of([&] { swapped = SwapBuffers(dc); });
        EXPECT_EQ(swapped, TRUE);
        EXPECT_EQ(swap.requests, glx.requests);
        EXPECT_EQ(swap.syncs, 0);
    }
    wglMakeCurrent(0, 0);
}

TEST_F(RoundTrips, KeepingTheFocusAsksNothing) {
    make_focused_picture();
    const Cost ticks = cost_of([&] {
        // What the viewer's timer does on every tick.
        for (int tick = 0; tick < 64; ++tick) {
            EXPECT_EQ(SetFocus(picture_), picture_);
            EXPECT_EQ(GetActiveWindow(), form_);
        }
    });
    EXPECT_EQ(ticks.requests, 0u);
    EXPECT_EQ(GetFocus(), picture_);
}

// Moving the focus to another of our windows looks at the X focus once, then gives it and reads it back in
// the same round trip: nothing waits on XSync.
TEST_F(RoundTrips, GivingTheFocusToAnotherOfOurWindowsReadsItBackWithoutASync) {
    make_focused_picture();
    const HWND other = make_window(nullptr, WS_CHILD | WS_VISIBLE, 150, 10, 100, 100, form_);
    ASSERT_TRUE(pump_until([&] { return xharness::is_viewable(x(), static_cast<Window>(other)); }));
    const Cost giving = cost_of([&] { EXPECT_EQ(SetFocus(other), picture_); });
    EXPECT_EQ(giving.syncs, 0);
    EXPECT_EQ(giving.focus_reads, 2) << "one look before, one read-back";
    EXPECT_EQ(GetFocus(), other) << "known at once from the read-back";
    EXPECT_EQ(GetActiveWindow(), form_);
}

// Wherever another program puts the focus, the next look at the queue (after the server has sent what that
// caused) knows it, without asking.
TEST_F(RoundTrips, FocusThatAnotherProgramMovesIsSeenAtTheNextLook) {
    make_focused_picture();
    enum class Target { other, nobody, pointer_root, form, picture };
    struct Case {
        const char* name;
        Target target;
        bool ours_after;  // the picture takes the focus back with SetFocus
    };
    const Case cases[] = {
        {"another program's window", Target::other, false},
        {"nobody", Target::nobody, true},
        {"the pointer's window", Target::pointer_root, true},
        {"our form", Target::form, true},
        {"our picture", Target::picture, true},
    };
    XMapWindow(x(), live_);
    XSync(x(), False);
    ASSERT_TRUE(xharness::wait_until([&] { return xharness::is_viewable(x(), live_); }));
    xharness::move_pointer(x(), 400, 400);  // outside our windows
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From the picture, as the viewer holds it.
        XSetInputFocus(x(), static_cast<Window>(picture_), RevertToParent, CurrentTime);
        XSync(x(), False);
        settle();
        ASSERT_EQ(GetFocus(), picture_);
        recorded.clear();

        const Window to = c.target == Target::other          ? live_
                          : c.target == Target::nobody       ? None
                          : c.target == Target::pointer_root ? PointerRoot
                          : c.target == Target::form         ? static_cast<Window>(form_)
                                                             : static_cast<Window>(picture_);
        XSetInputFocus(x(), to, RevertToParent, CurrentTime);
        XSync(x(), False);
        settle();  // what the server sent us before now has been read
        const HWND focus = c.target == Target::form ? form_ : c.target == Target::picture ? picture_ : 0;
        EXPECT_EQ(GetFocus(), focus);
        EXPECT_EQ(GetActiveWindow(), focus != 0 ? form_ : 0);
        if (focus == 0) {
            EXPECT_EQ(recorded.count(WM_KILLFOCUS, picture_), 1);
            EXPECT_EQ(recorded.count(WM_ACTIVATE, form_), 1);
        }

        // The viewer's tick: the focus back to the picture, unless another program holds it.
        SetFocus(picture_);
        EXPECT_EQ(GetActiveWindow(), c.ours_after ? form_ : 0);
        Window x_focus = None;
        int revert = 0;
        XGetInputFocus(x(), &x_focus, &revert);
        EXPECT_EQ(x_focus, c.ours_after ? static_cast<Window>(picture_) : live_);
    }
}

}  // namespace
}  // namespace platform_test
