// Drawing on a window's device context, read back from the screen; the icon; message boxes.
#include "platform_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/x11_internal.h"

namespace platform_test {
namespace {

// Each test gets a shown, active window whose 200 by 150 area matches the RECT the tests fill,
// plus its device context; results are checked by reading the window's pixels back from the X
// server.
class Drawing : public Platform {
protected:
    void SetUp() override {
        Platform::SetUp();
        hwnd_ = make_active_window("drawing", 300, 200, 200, 150);
        // SetUp fails here if the window never becomes viewable, since nothing drawn before that
        // could be read back by grab().
        ASSERT_TRUE(pump_until([&] { return xharness::is_viewable(x(), hwnd_); }));
        // An exposure handled after the test draws could repaint over its pixels, so the queue is
        // emptied first.
        orv_test::pump_past_server();  // the first exposure is over before we draw
        dc_ = GetDC(hwnd_);
        ASSERT_NE(dc_, 0);
    }
    // sync_platform() runs first so every drawing request the platform has queued reaches the
    // server before the grab; otherwise the image could be taken before the drawing.
    xharness::Image grab() {
        sync_platform();
        return xharness::grab_window(x(), static_cast<Window>(hwnd_));
    }
    HWND hwnd_ = 0;
    HDC dc_ = 0;
};

// GetDC hands back the same handle on every call, and ReleaseDC does not end it; only destroying
// the window does.
TEST_F(Drawing, DeviceContextIsOnePerWindowForItsLife) {
    EXPECT_EQ(GetDC(hwnd_), dc_);
    EXPECT_EQ(ReleaseDC(hwnd_, dc_), 1);
    EXPECT_EQ(GetDC(hwnd_), dc_);
    EXPECT_EQ(WindowFromDC(dc_), hwnd_);
    const HWND other = make_window("other", WS_POPUP, 0, 0, 10, 10);
    EXPECT_NE(GetDC(other), dc_);
    DestroyWindow(hwnd_);
    EXPECT_EQ(WindowFromDC(dc_), 0) << "the context goes with its window";
    // Once the window is gone, releasing its old context fails with 0.
    EXPECT_EQ(ReleaseDC(hwnd_, dc_), 0);
}

TEST_F(Drawing, RectanglesBordersAndBgrPixelsLandWhereAsked) {
    RECT all{0, 0, 200, 150};
    EXPECT_EQ(FillRectColor(dc_, &all, RGB(0x11, 0x22, 0x33)), TRUE);
    RECT box{10, 10, 30, 20};
    // The border is drawn inside the rectangle with the right and bottom edges excluded, so it
    // covers (10,10) to (29,19), leaving (30,20) and the interior (15,15) in the fill colour.
    EXPECT_EQ(DrawBorder(dc_, &box, RGB(255, 0, 0)), TRUE);
    // Two B,G,R pixels, then a 4x4 block that starts outside the window and is clipped.
    const std::uint8_t two[] = {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0};
    // Source bytes are B,G,R, so 0x10,0x20,0x30 reads back as 0x302010 at (50,60), and the next
    // three bytes as 0xC0B0A0 at (51,60).
    EXPECT_EQ(DrawPixelsBGR(dc_, 50, 60, 2, 1, two, 6), TRUE);
    std::vector<std::uint8_t> block(4 * 4 * 3, 0);
    for (std::size_t i = 0; i < block.size(); i += 3) block[i] = 0xFF;  // blue
    // The last argument is the row length in bytes, 4 pixels times 3 = 12; of the block at
    // (-2,-2), only its lower-right 2x2 lands, on (0,0) to (1,1), so (2,2) keeps the fill.
    EXPECT_EQ(DrawPixelsBGR(dc_, -2, -2, 4, 4, block.data(), 12), TRUE);
    EXPECT_EQ(DrawPixelsBGR(dc_, 5000, 5000, 4, 4, block.data(), 12), TRUE) << "wholly outside: nothing to do";
    // A row of 11 bytes cannot hold 4 pixels of 3 bytes, so the call is refused.
    EXPECT_EQ(DrawPixelsBGR(dc_, 0, 0, 4, 4, block.data(), 11), FALSE) << "rows shorter than the width";
    EXPECT_EQ(DrawPixelsBGR(dc_, 0, 0, 4, 4, nullptr, 12), FALSE);

    const xharness::Image image = grab();
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.at(100, 100), 0x112233u);
    EXPECT_EQ(image.at(10, 10), 0xFF0000u) << "border corner";
    EXPECT_EQ(image.at(29, 19), 0xFF0000u) << "the border lies inside the rectangle";
    EXPECT_EQ(image.at(30, 20), 0x112233u);
    EXPECT_EQ(image.at(15, 15), 0x112233u) << "inside the border is not filled";
    EXPECT_EQ(image.at(50, 60), 0x302010u);
    EXPECT_EQ(image.at(51, 60), 0xC0B0A0u);
    EXPECT_EQ(image.at(0, 0), 0x0000FFu);
    EXPECT_EQ(image.at(1, 1), 0x0000FFu);
    EXPECT_EQ(image.at(2, 2), 0x112233u);
}

TEST_F(Drawing, TextIsDrawnBelowItsTopLeftCornerAndMeasured) {
    RECT all{0, 0, 200, 150};
    FillRectColor(dc_, &all, RGB(255, 255, 255));
    FontSpec font;
    font.face = "Liberation Sans";
    font.points = 14.25;
    int width = 0, height = 0;
    // Width and height come from the same font used to draw below, so the pixel scan can use them
    // as the text's box.
    ASSERT_EQ(MeasureTextUtf8("Orvelanto", font, &width, &height), TRUE);
    EXPECT_GT(width, 40);
    EXPECT_GT(height, 14);
    int bold_width = 0;
    FontSpec bold = font;
    bold.bold = true;
    // A null height pointer is accepted when only the width is wanted.
    MeasureTextUtf8("Orvelanto", bold, &bold_width, nullptr);
    EXPECT_GT(bold_width, width);
    int empty_width = -1;
    // The width starts at -1 so the check proves an empty string writes 0 rather than leaving the
    // value alone.
    MeasureTextUtf8("", font, &empty_width, nullptr);
    EXPECT_EQ(empty_width, 0);

    // The drawn string has " ğ" beyond the measured word, so the box checked below is widened by
    // 20 pixels to the right.
    EXPECT_EQ(DrawTextUtf8(dc_, 20, 30, "Orvelanto ğ", font, RGB(0, 0, 0xFF)), TRUE);
    const xharness::Image image = grab();
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) == 0xFFFFFFu) continue;
            // Vertically, the box runs exactly from y = 30 to 30 + height, so any glyph drawn
            // above the given corner, as it would be from a baseline, counts as outside.
            const bool in_box = x >= 20 && x < 20 + width + 20 && y >= 30 && y < 30 + height;
            (in_box ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 50) << "the text shows";
    EXPECT_EQ(outside, 0) << "nothing outside the measured box";
}

TEST_F(Drawing, WindowIconIsPublished) {
    const std::uint32_t argb[4] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    EXPECT_EQ(SetWindowIcon(hwnd_, 2, 2, argb), TRUE);
    // A zero width is refused, and the property read below still holds the 2x2 icon, not a
    // replacement.
    EXPECT_EQ(SetWindowIcon(hwnd_, 0, 2, argb), FALSE);
    sync_platform();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Up to 64 longs are asked for, well above the 6 expected.
    ASSERT_EQ(XGetWindowProperty(x(), static_cast<Window>(hwnd_), XInternAtom(x(), "_NET_WM_ICON", False), 0, 64, False,
                                 XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    // Two header values, width and height, then 2 x 2 = 4 pixels give 6 cardinals.
    ASSERT_EQ(count, 6u);
    // Xlib returns 32-bit property items as an array of long, so they are read that way.
    auto* values = reinterpret_cast<long*>(data);
    EXPECT_EQ(values[0], 2);
    EXPECT_EQ(values[1], 2);
    // Index 3 is the second pixel (after width, height and the first pixel); comparing as uint32
    // checks its low 32 bits only.
    EXPECT_EQ(static_cast<std::uint32_t>(values[3]), 0xFFFF0000u);
    XFree(data);
}

// A message box in another process, found by its title and closed with a key.
bool has_colour(const xharness::Image& image, std::uint32_t colour) {
    // A linear scan over every pixel; true on the first match.
    for (std::uint32_t p : image.pixels) {
        if (p == colour) return true;
    }
    return false;
}

TEST_F(Platform, MessageBoxClosesOnEnterSpaceAndEscape) {
    struct Case {
        KeySym key;
        bool stop;
    };
    // Only the Return case asks for the stop icon, so the colour check below is tried both with
    // and without it.
    for (const Case c : {Case{XK_Return, true}, Case{XK_space, false}, Case{XK_Escape, false}}) {
        // Each case has its own caption so the search finds this case's box and not one left from
        // the case before.
        const std::string caption = std::string("Box ") + XKeysymToString(c.key);
        SCOPED_TRACE(caption);
        auto box = peer({"msgbox", caption, "Something went wrong.\nSecond line.", c.stop ? "stop" : "plain"});
        Window found = 0;
        ASSERT_TRUE(xharness::wait_until([&] {
            found = xharness::find_window_by_title(x(), caption);
            return found != 0 && xharness::is_viewable(x(), found);
        })) << box->output();
        // Centred on the screen.
        XWindowAttributes attrs{};
        XGetWindowAttributes(x(), found, &attrs);
        int sx = 0, sy = 0;
        Window child = 0;
        XTranslateCoordinates(x(), found, DefaultRootWindow(x()), 0, 0, &sx, &sy, &child);
        // One pixel of slack allows for integer halving of an odd width or height.
        EXPECT_LE(std::abs(sx + attrs.width / 2 - 512), 1);
        EXPECT_LE(std::abs(sy + attrs.height / 2 - 384), 1);
        EXPECT_TRUE(xharness::wait_until([&] {
            const xharness::Image image = xharness::grab_window(x(), found);
            // Black (the text) must always appear, and the second colour must appear exactly when
            // the stop style was requested.
            return has_colour(image, 0x000000) && has_colour(image, 0xC42B1C) == c.stop;
        })) << "the text, and the stop icon only with MB_ICONSTOP";
        // The box takes the focus once shown; until then a key may go elsewhere, so press until it closes.
        int status = -1;
        EXPECT_TRUE(xharness::wait_until([&] {
            xharness::key_tap(x(), c.key);
            // Each try taps once and then gives the process 200 ms to exit before tapping again.
            return box->wait_exit(200, &status);
        }));
        EXPECT_EQ(status, 0);
        // All three keys must give the same reported result as the OK button does below.
        EXPECT_NE(box->output().find("msgbox 1"), std::string::npos) << box->output();
    }
}

TEST_F(Platform, MessageBoxClosesOnTheOkButton) {
    auto box = peer({"msgbox", "Click box", "Click OK."});
    Window found = 0;
    ASSERT_TRUE(xharness::wait_until([&] {
        found = xharness::find_window_by_title(x(), "Click box");
        return found != 0 && xharness::is_viewable(x(), found);
    }));
    XWindowAttributes attrs{};
    XGetWindowAttributes(x(), found, &attrs);
    int sx = 0, sy = 0;
    Window child = 0;
    XTranslateCoordinates(x(), found, DefaultRootWindow(x()), 0, 0, &sx, &sy, &child);
    // The OK button sits centred along the bottom, 14 pixels above the edge and 26 high.
    xharness::move_pointer(x(), sx + attrs.width / 2, sy + attrs.height - 14 - 13);
    int status = -1;
    EXPECT_TRUE(xharness::wait_until([&] {
        xharness::button_click(x(), 1);
        return box->wait_exit(200, &status);
    }));
    EXPECT_NE(box->output().find("msgbox 1"), std::string::npos);
}

// The box runs its own loop on our thread: our timer keeps ticking there, and it presses Enter.
int box_ticks = 0;
// Set once the fallback close has fired, so the test can tell Enter did not do the job.
bool box_given_up = false;
// The timer procedure is a plain function and cannot reach the fixture, so the display is handed
// to it through this global.
Display* box_test_display = nullptr;
// WM_TIMER only arrives while someone dispatches messages; during MessageBoxA that is the box's
// own loop, which is what the test shows.
LRESULT box_timer_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_TIMER) {
        ++box_ticks;
        const Window box = xharness::find_window_by_title(box_test_display, "Modal here");
        // Enter is tapped on every fifth tick, about every 100 ms at the 20 ms timer, and only
        // once the box can take keys.
        if (box != 0 && xharness::is_viewable(box_test_display, box) && box_ticks % 5 == 0)
            xharness::key_tap(box_test_display, XK_Return);
        if (box != 0 && box_ticks > 1000 && !box_given_up) {  // about 20 s: close it so the test ends
            box_given_up = true;
            SendMessageA(static_cast<HWND>(box), WM_CLOSE, 0, 0);
        }
    }
    // Every message, WM_TIMER included, still goes on to the default procedure.
    return DefWindowProcA(h, m, w, l);
}

TEST_F(Platform, MessageBoxRunsItsOwnLoopAndReturnsOk) {
    box_ticks = 0;
    box_given_up = false;
    box_test_display = x();
    const HWND hwnd = make_window("box owner", WS_POPUP, 0, 0, 10, 10, 0, box_timer_proc);
    // With no callback given, WM_TIMER goes to box_timer_proc through the window.
    SetTimer(hwnd, 1, 20, nullptr);
    // This blocks until the box closes; IDOK is expected because the tapped Enter closes it.
    EXPECT_EQ(MessageBoxA(hwnd, "Fatal.", "Modal here", MB_ICONSTOP), IDOK);
    EXPECT_GT(box_ticks, 0);
    EXPECT_FALSE(box_given_up) << "Enter did not close the box";
    // A result of 0 shows the box window no longer exists after MessageBoxA returns.
    EXPECT_EQ(xharness::find_window_by_title(x(), "Modal here"), 0u) << "the box is gone";
    KillTimer(hwnd, 1);
}

}  // namespace
}  // namespace platform_test
