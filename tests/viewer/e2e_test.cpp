// The program itself in a private Xvfb: the full-screen window, the notice and its end, the panorama,
// and the ways it ends.
#include <gtest/gtest.h>

#include "tests/support/viewer_harness.h"
#include "tools/xharness/xharness.h"

// After gtest: Xlib's macros (None, ...) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace xharness;

// The window is found by this title, and at the end its absence shows that the window has gone.
constexpr const char* title = "Orvelanto Ekran Koruyucusu";
constexpr int screen_w = 1024, screen_h = 768;

// Pixels are 0xRRGGBB: white needs all three channels above 225, while red needs red above 150 and
// green and blue below 100.
bool is_white(std::uint32_t p) { return ((p >> 16) & 0xFF) > 225 && ((p >> 8) & 0xFF) > 225 && (p & 0xFF) > 225; }
bool is_red(std::uint32_t p) { return ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100; }

// The 610 x 80 notice at the centre of the screen: a white ground with red lines on it.
bool notice_at_centre(Display* d, Window w) {
    // A centred rectangle: its left edge is 512-305=207 and its top edge is 384-40=344.
    const Image image = grab(d, w, screen_w / 2 - 305, screen_h / 2 - 40, 610, 80);
    if (image.empty()) return false;
    std::size_t white = 0, red = 0;
    for (std::uint32_t p : image.pixels) {
        white += is_white(p);
        red += is_red(p);
    }
    // Out of 610*80=48800 pixels, more than 34160 must be white and more than 200 red.
    return white > image.pixels.size() * 7 / 10 && red > 200;
}

// Members are built in order and destroyed in reverse, so the program ends before the server and
// the drive go.
struct ProgramRun {
    viewer_harness::Drive drive;
    Xvfb xvfb{screen_w, screen_h};
    Display* d = nullptr;
    std::unique_ptr<Child> program;
    Window window = 0;

    // The server is made the default before the child starts, and the child gets the drive's root
    // through ORVELANTO_DRIVE_C.
    ProgramRun() {
        xvfb.make_default();
        d = xvfb.display();
        program = std::make_unique<Child>(std::vector<std::string>{ORVELANTO_BINARY},
                                          std::vector<std::pair<std::string, std::string>>{
                                              {"ORVELANTO_DRIVE_C", drive.root().string()}});
    }
    // Polls until a window with the title exists and is viewable, and leaves it in window; returns
    // false if the wait runs out.
    bool find_window() {
        return wait_until([&] {
            window = find_window_by_title(d, title);
            return window != 0 && is_viewable(d, window);
        });
    }
    // Grabs the whole root window, not only the program's window, so the artifact shows everything
    // on the screen.
    void screenshot(const std::string& name) { save_png(grab_window(d, DefaultRootWindow(d)), artifact_path(name)); }
};

TEST(ViewerEndToEnd, FullScreenWithTheNoticeThenThePanoramaAndF10Ends) {
    ProgramRun run;
    ASSERT_TRUE(run.find_window()) << run.program->output();

    // Covers the screen from its corner.
    Window root = 0, child = 0;
    int x = -1, y = -1;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(run.d, run.window, &root, &x, &y, &width, &height, &border, &depth));
    // XGetGeometry gives the position relative to the parent, so the window's origin is turned
    // into root coordinates here.
    XTranslateCoordinates(run.d, run.window, root, 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, static_cast<unsigned>(screen_w));
    EXPECT_EQ(height, static_cast<unsigned>(screen_h));

    // The notice shows at the centre during the first seconds, then goes.
    const bool notice_seen = wait_until([&] { return notice_at_centre(run.d, run.window); }, 20000);
    // A screenshot is saved only when the check is about to fail.
    if (!notice_seen) run.screenshot("viewer-e2e-no-notice.png");
    EXPECT_TRUE(notice_seen);
    const bool notice_gone = wait_until([&] { return !notice_at_centre(run.d, run.window); }, 20000);
    if (!notice_gone) run.screenshot("viewer-e2e-notice-stays.png");
    EXPECT_TRUE(notice_gone);

    // The panorama covers the screen: hardly a black pixel.
    const Image all = grab_window(run.d, run.window);
    ASSERT_FALSE(all.empty());
    std::size_t black = 0;
    for (std::uint32_t p : all.pixels) black += (p & 0xFFFFFF) < 0x101010;
    // At 1024x768 there are 786432 pixels, so black pixels must number fewer than 78643.
    if (black > all.pixels.size() / 10) run.screenshot("viewer-e2e-black.png");
    EXPECT_LT(black, all.pixels.size() / 10);
    EXPECT_FALSE(fs::exists(run.drive.sembrid()));

    ASSERT_TRUE(key_tap(run.d, XK_F10));
    int status = -1;
    ASSERT_TRUE(run.program->wait_exit(20000, &status)) << "F10 did not end the program";
    EXPECT_EQ(status, 0) << run.program->output();
    EXPECT_EQ(find_window_by_title(run.d, title), 0u);
}

TEST(ViewerEndToEnd, TheWindowsCloseRequestEndsIt) {
    ProgramRun run;
    ASSERT_TRUE(run.find_window()) << run.program->output();
    // The close request is built by hand as a WM_PROTOCOLS client message that carries
    // WM_DELETE_WINDOW.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = run.window;
    event.xclient.message_type = XInternAtom(run.d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(run.d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, which here is
    // the program; XSync then flushes it before the wait begins.
    XSendEvent(run.d, run.window, False, NoEventMask, &event);
    XSync(run.d, False);
    int status = -1;
    ASSERT_TRUE(run.program->wait_exit(20000, &status)) << "the close request did not end the program";
    EXPECT_EQ(status, 0) << run.program->output();
}

}  // namespace
