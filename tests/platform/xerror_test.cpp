// X protocol errors: one that no trap expects is a fault and says so on stderr, once, with the request and
// the resource; one inside a trap, or one the backend expects (a window that another program destroyed
// under ours), says nothing.
#include "platform_fixture.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/x11_internal.h"

namespace platform_test {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

TEST_F(Platform, AnErrorOutsideATrapIsReportedOnceWithItsRequestAndResource) {
    Display* dpy = platform::x11::display();
    ASSERT_NE(dpy, nullptr);
    const Window gone = gone_window();
    StderrCapture err;
    XMapWindow(dpy, gone);
    XMapWindow(dpy, gone);  // the same fault again says nothing new
    XUnmapWindow(dpy, gone);
    XSync(dpy, False);
    const std::vector<std::string> lines = lines_of(err.text());
    ASSERT_EQ(lines.size(), 2u) << err.text();
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("X error BadWindow"), std::string::npos) << line;
        EXPECT_NE(line.find("on resource " + hex(gone)), std::string::npos) << line;
    }
    EXPECT_NE(lines[0].find("request X_MapWindow (8.0)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("request X_UnmapWindow (10.0)"), std::string::npos) << lines[1];
}

TEST_F(Platform, AnErrorInsideATrapSaysNothing) {
    Display* dpy = platform::x11::display();
    ASSERT_NE(dpy, nullptr);
    const Window gone = gone_window();
    StderrCapture err;
    {
        platform::x11::ErrorTrap trap;
        XMapWindow(dpy, gone);
        EXPECT_TRUE(trap.failed());
        EXPECT_EQ(trap.error_code(), BadWindow);
    }
    XSync(dpy, False);
    EXPECT_EQ(err.text(), "");
}

TEST_F(Platform, OurWindowThatAnotherProgramDestroysGoesQuietly) {
    // A host's window with ours inside, drawn on (a GC and an Xft picture on it); then the host destroys
    // its window, and ours with it, before we let go of them.
    const Window host = XCreateSimpleWindow(x(), DefaultRootWindow(x()), 0, 0, 200, 150, 0, 0, 0);
    XMapWindow(x(), host);
    XSync(x(), False);
    const HWND picture = CreateWindowExA(0, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 200, 150, static_cast<HWND>(host),
                                         recording_proc);
    ASSERT_NE(picture, 0);
    ASSERT_TRUE(pump_until([&] { return xharness::is_viewable(x(), static_cast<Window>(picture)); }));
    const RECT area{0, 0, 200, 150};
    ASSERT_EQ(FillRectColor(GetDC(picture), &area, RGB(0, 0, 0)), TRUE);
    ASSERT_EQ(DrawTextUtf8(GetDC(picture), 4, 4, "Önizleme", FontSpec{}, RGB(255, 255, 255)), TRUE);
    sync_platform();

    StderrCapture err;
    XDestroyWindow(x(), host);
    XSync(x(), False);
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_NCDESTROY, picture) == 1; }));
    sync_platform();
    EXPECT_EQ(err.text(), "");
}

}  // namespace
}  // namespace platform_test
