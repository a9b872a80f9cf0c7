// The saver as a user meets it: the real binary in a private X server, driven with real XTest input and
// judged by the pixels on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "assets/assets.h"
#include "tests/support/temp_folder.h"
#include "toolkit/picture.h"
#include "tools/xharness/xharness.h"
#include "viewer/Form1.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>  // request codes

namespace {

using xharness::Image;

constexpr int W = 1024, H = 768;
// The quality notice sits in the middle for its first five seconds; comparisons leave its rows out.
constexpr int notice_top = H / 2 - 48, notice_bottom = H / 2 + 48;

// Mean absolute channel difference over the frame, the notice's rows left out, sampled every 3 pixels.
double difference(const Image& a, const Image& b) {
    if (a.empty() || b.empty() || a.width != b.width || a.height != b.height) return 255;
    double sum = 0;
    long n = 0;
    for (int y = 0; y < a.height; y += 3) {
        if (y >= notice_top && y < notice_bottom) continue;
        for (int x = 0; x < a.width; x += 3) {
            const std::uint32_t p = a.at(x, y), q = b.at(x, y);
            for (int shift : {0, 8, 16})
                sum += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
            n += 3;
        }
    }
    return sum / static_cast<double>(n);
}

double brightness(const Image& a) {
    if (a.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 7) {
        const std::uint32_t p = a.pixels[i];
        sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    }
    return sum / (3.0 * static_cast<double>((a.pixels.size() + 6) / 7));
}

// How far the screen at (left, top) is from the help picture, trying the few pixels a border may shift
// it by: mean absolute difference over the picture's inner part.
double help_mismatch(const Image& screen, int left, int top) {
    static const toolkit::Picture help = toolkit::Picture::from_jpeg(assets::find("help_picture"));
    const auto& bgr = help.pixels();
    if (bgr.empty() || screen.empty()) return 255;
    double best = 255;
    for (int oy = 0; oy <= 3; ++oy)
        for (int ox = 0; ox <= 3; ++ox) {
            double sum = 0;
            long n = 0;
            for (int y = 8; y < help.height() - 8; y += 4)
                for (int x = 8; x < help.width() - 8; x += 4) {
                    const std::uint32_t s = screen.at(left + ox + x, top + oy + y);
                    const std::uint8_t* h = &bgr[(static_cast<std::size_t>(y) * help.width() + x) * 3];
                    sum += std::abs(static_cast<int>(s & 0xFF) - h[0]) +
                           std::abs(static_cast<int>((s >> 8) & 0xFF) - h[1]) +
                           std::abs(static_cast<int>((s >> 16) & 0xFF) - h[2]);
                    n += 3;
                }
            best = std::min(best, sum / static_cast<double>(n));
        }
    return best;
}

// How far the picture slid sideways between two frames: the shift of a band of ground just below the
// notice that best lines the two up. A turn about the vertical axis slides the panorama nearly uniformly
// there (about 5.6 pixels a degree at this size and field of view); a zoom is best lined up near no shift.
struct Slide {
    int dx = 0;
    double residual = 255;
};

Slide horizontal_slide(const Image& before, const Image& after) {
    const auto cost = [&](int dx) {
        double sum = 0;
        long n = 0;
        for (int y = notice_bottom + 4; y < notice_bottom + 100; y += 2)
            for (int x = 250; x < W - 250; x += 2) {
                const std::uint32_t p = before.at(x, y), q = after.at(x + dx, y);
                for (int shift : {0, 8, 16})
                    sum += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
                n += 3;
            }
        return sum / static_cast<double>(n);
    };
    Slide s;
    if (before.empty() || after.empty()) return s;
    for (int dx = -240; dx <= 240; ++dx) {
        const double c = cost(dx);
        if (c < s.residual) {
            s.residual = c;
            s.dx = dx;
        }
    }
    return s;
}

class Saver : public ::testing::Test {
protected:
    void SetUp() override {
        server_.make_default();
        saver_ = std::make_unique<xharness::Child>(std::vector<std::string>{xharness::build_dir() + "/orvelanto", "/S"},
                                                   std::vector<std::pair<std::string, std::string>>{
                                                       {"ORVELANTO_DRIVE_C", drive_c_.root.string()}});
        ASSERT_TRUE(xharness::wait_until([&] {
            window_ = xharness::find_window_by_title(d(), saver_title);
            return window_ != 0 && xharness::is_viewable(d(), window_);
        })) << saver_->output();
        frame_ = start_frame();
        ASSERT_GT(brightness(frame_), 10) << "no panorama on screen";
    }

    void TearDown() override {
        if (HasFailure()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            xharness::save_png(screen(), xharness::artifact_path(std::string("input-") + info->name() + ".png"));
            std::cerr << "saver output:\n" << saver_->output();
        }
        saver_.reset();
    }

    Display* d() { return server_.display(); }
    Image screen() { return xharness::grab(d(), DefaultRootWindow(d()), 0, 0, W, H); }

    // The start-up frame once it stays the same for a moment. This one stays a wait on time: the saver takes
    // the first active window its tour sees as its own, and when another client took the focus just after
    // the server gave it to the saver, the saver had latched none and never ended; the focus test needs
    // this moment, and no request of the saver tells that the latch is set.
    Image start_frame() {
        Image last = screen();
        const bool still = xharness::wait_until(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                Image now = screen();
                const bool same = brightness(now) > 10 && difference(now, last) < 0.2;
                last = std::move(now);
                return same;
            },
            20000, 0);
        EXPECT_TRUE(still) << "the start-up frame kept changing";
        return last;
    }

    // The screen once the program has handled all that reached it before now and drawn it. The pointer goes
    // one pixel across and back, and after each move the test waits for the program to read the pointer (a
    // QueryPointer, in the server's own order after the move): it does so last in handling a move, after
    // that step's frame, and what was sent to it before the move (a key) it took first. Each step turns the
    // view by the step before's travel, so after the pair the view stands where the last pair left it.
    Image settled() {
        xharness::RequestWatch watch(server_.display_name(), window_, {X_QueryPointer});
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(d(), DefaultRootWindow(d()), &root, &child, &x, &y, &wx, &wy, &mask);
        for (const int to : {x + 1 < W ? x + 1 : x - 1, x}) {
            const xharness::RequestWatch::Place moved = watch.move_pointer(to, y);
            EXPECT_NE(moved, 0u) << "the move to " << to << ", " << y << " was not reported";
            EXPECT_NE(watch.wait_for(X_QueryPointer, moved), 0u) << "the program did not read the pointer";
        }
        return screen();
    }

    bool changes_from(const Image& before) {
        return xharness::wait_until([&] { return difference(screen(), before) > 1.0; });
    }

    bool ends(int* status) { return saver_->wait_exit(20000, status); }

    xharness::Xvfb server_{W, H};
    orv_test::TempDrive drive_c_;  // outlives the saver
    std::unique_ptr<xharness::Child> saver_;
    Window window_ = 0;
    Image frame_;
};

// Right turns the view one degree to the right: the panorama slides left by a few pixels.
TEST_F(Saver, AKeyPressTurnsTheView) {
    ASSERT_TRUE(xharness::key_tap(d(), XK_F9));  // no command of its own: restarts the tour's wait
    const Image before = settled();
    ASSERT_TRUE(xharness::key_tap(d(), XK_Right));
    ASSERT_TRUE(changes_from(before));
    const Slide s = horizontal_slide(before, settled());
    EXPECT_LE(s.dx, -3);
    EXPECT_GE(s.dx, -9);
    EXPECT_TRUE(saver_->running());
}

// Moving the mouse to the right turns the view to the right, an eighth of a degree a pixel, one move late:
// each step turns by the travel between the pointer positions the program read at the end of the two steps
// before. So after each move the test waits until the program has read the pointer (its QueryPointer
// request, in the server's own order of requests and moves) before it moves again; no move can then be
// merged with the next or read late, however slowly the program runs.
TEST_F(Saver, AMouseMoveTurnsTheView) {
    xharness::RequestWatch watch(server_.display_name(), window_, {X_QueryPointer, X_WarpPointer});
    using Place = xharness::RequestWatch::Place;
    const auto move_and_wait_for_the_read = [&](int x, int y) {
        const Place moved = watch.move_pointer(x, y);
        EXPECT_NE(moved, 0u) << "the move to " << x << ", " << y << " was not reported";
        const Place read = watch.wait_for(X_QueryPointer, moved);
        EXPECT_NE(read, 0u) << "the program did not read the pointer after the move to " << x << ", " << y;
        return moved;
    };
    ASSERT_TRUE(xharness::key_tap(d(), XK_F9));  // no command of its own: restarts the tour's wait

    // A start known whatever moves the program saw before: a position read in the left edge band makes
    // the next step send the pointer to the middle (a WarpPointer), and the look keeps the middle as its
    // last position. Moves inside the band go on until that has happened after the latest of them.
    Place warp = 0;
    for (int i = 0; warp == 0 && i < 8 && !HasFailure(); ++i) {
        const Place moved = move_and_wait_for_the_read(i % 2 == 0 ? 2 : 3, H / 2);
        warp = watch.seen(X_WarpPointer, moved);
    }
    ASSERT_NE(warp, 0u) << "the pointer never went back to the middle";
    ASSERT_NE(watch.wait_for(X_QueryPointer, warp), 0u);  // the step that moved it has drawn its frame
    const Image before = screen();

    // 128 pixels to the right, then one down and back up: the two small moves make the program read the
    // pointer twice more, so its turns add up to the whole 128 pixels across (16 degrees, some 90 pixels of
    // slide) and to at most one pixel down.
    const Place right = move_and_wait_for_the_read(W / 2 + 128, H / 2);
    move_and_wait_for_the_read(W / 2 + 128, H / 2 + 1);
    move_and_wait_for_the_read(W / 2 + 128, H / 2);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(watch.seen(X_WarpPointer, right), 0u) << "nothing near an edge, so no recentring";
    const Slide s = horizontal_slide(before, screen());
    EXPECT_LE(s.dx, -75);
    EXPECT_GE(s.dx, -110);
    EXPECT_TRUE(saver_->running());
}

TEST_F(Saver, F1ShowsTheHelpAtTheCentreAndF9HidesIt) {
    const int left = W / 2 - 325, top = H / 2 - 145;
    ASSERT_GT(help_mismatch(screen(), left, top), 20) << "the help is hidden at the start";
    ASSERT_TRUE(xharness::key_tap(d(), XK_F1));
    EXPECT_TRUE(xharness::wait_until([&] { return help_mismatch(screen(), left, top) < 8; }))
        << help_mismatch(screen(), left, top);
    ASSERT_TRUE(xharness::key_tap(d(), XK_F9));
    EXPECT_TRUE(xharness::wait_until([&] { return help_mismatch(screen(), left, top) > 20; }));
    EXPECT_TRUE(saver_->running());
}

TEST_F(Saver, EscShowsTheHelpThenEscWithTheHelpShownEnds) {
    ASSERT_TRUE(xharness::key_tap(d(), XK_Escape));
    EXPECT_TRUE(xharness::wait_until([&] { return help_mismatch(screen(), W / 2 - 325, H / 2 - 145) < 8; }));
    EXPECT_TRUE(saver_->running());
    ASSERT_TRUE(xharness::key_tap(d(), XK_Escape));
    int status = -1;
    ASSERT_TRUE(ends(&status));
    EXPECT_EQ(status, 0);
}

TEST_F(Saver, F10Ends) {
    ASSERT_TRUE(xharness::key_tap(d(), XK_F10));
    int status = -1;
    ASSERT_TRUE(ends(&status));
    EXPECT_EQ(status, 0);
}

TEST_F(Saver, FocusInAnotherClientsWindowEndsTheSaver) {
    const Window other = XCreateSimpleWindow(d(), DefaultRootWindow(d()), 10, 10, 100, 100, 0, 0, 0xFFFFFF);
    XMapRaised(d(), other);
    XSync(d(), False);
    xharness::wait_until([&] { return xharness::is_viewable(d(), other); });
    XSetInputFocus(d(), other, RevertToParent, CurrentTime);
    XSync(d(), False);
    int status = -1;
    EXPECT_TRUE(ends(&status));
    EXPECT_EQ(status, 0);
    XDestroyWindow(d(), other);
    XSync(d(), False);
}

TEST_F(Saver, LeftAloneTheViewStartsZooming) {
    // No input at all: after the tour's wait the zoom moves the picture.
    EXPECT_TRUE(changes_from(frame_));
    EXPECT_TRUE(saver_->running());
}

}  // namespace
