// Message boxes read on screens of every depth: on 8 bits (a colormap), 16, 24 and 30 (true colour) the
// text and the button's label stand out from the faces they are drawn on. The program's own fatal box, on
// an 8-bit screen where GL has no visual, reads too, and its text also goes to standard error as one line.
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "tools/xharness/xharness.h"

// After gtest: Xlib's macros (None, ...) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace xharness;

constexpr int generous_ms = 30000;

// A window's pixels as colours, whatever the screen: each pixel value is looked up in the window's colormap
// (on a true-colour screen the colormap splits it into its channels).
struct Colours {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row-major
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

Colours read_colours(Display* d, Window w) {
    Colours out;
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(d, w, &attrs) == 0 || attrs.map_state != IsViewable) return out;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    std::map<unsigned long, std::uint32_t> looked_up;
    for (int y = 0; y < attrs.height; ++y) {
        for (int x = 0; x < attrs.width; ++x) looked_up.emplace(XGetPixel(image, x, y), 0);
    }
    std::vector<XColor> cells;
    for (const auto& entry : looked_up) {
        XColor c{};
        c.pixel = entry.first;
        cells.push_back(c);
    }
    XQueryColors(d, attrs.colormap, cells.data(), static_cast<int>(cells.size()));
    for (const XColor& c : cells)
        looked_up[c.pixel] = (static_cast<std::uint32_t>(c.red >> 8) << 16) |
                             (static_cast<std::uint32_t>(c.green >> 8) << 8) | static_cast<std::uint32_t>(c.blue >> 8);
    out.width = attrs.width;
    out.height = attrs.height;
    for (int y = 0; y < attrs.height; ++y) {
        for (int x = 0; x < attrs.width; ++x) out.rgb.push_back(looked_up[XGetPixel(image, x, y)]);
    }
    XDestroyImage(image);
    return out;
}

int luminance(std::uint32_t rgb) {
    return static_cast<int>((299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF)) / 1000);
}

// Text ink: dark and grey (the stop icon's red and the button's blue border are not text).
bool ink(std::uint32_t rgb) {
    const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
              b = static_cast<int>(rgb & 0xFF);
    return luminance(rgb) < 128 && std::max({r, g, b}) - std::min({r, g, b}) < 40;
}

// Rows [top, bottom) read: ink (the text) on a light face. There is ink, and around it, inside the box that
// holds it all, the face shows: neither black on black nor a block of ink.
struct Reading {
    int dark = 0;         // pixels of ink
    int light_share = 0;  // per cent of the pixels in the ink's bounding box that are light
    bool reads() const { return dark >= 20 && light_share >= 40; }
};

Reading read_rows(const Colours& c, int top, int bottom) {
    Reading r;
    int left = c.width, right = -1, high = bottom, low = -1;
    for (int y = top; y < bottom; ++y) {
        // Two pixels in from the sides: the window's own edge is not the text.
        for (int x = 2; x < c.width - 2; ++x) {
            if (!ink(c.at(x, y))) continue;
            ++r.dark;
            left = std::min(left, x);
            right = std::max(right, x);
            high = std::min(high, y);
            low = std::max(low, y);
        }
    }
    if (r.dark == 0) return r;
    int light = 0, all = 0;
    for (int y = high; y <= low; ++y) {
        for (int x = left; x <= right; ++x, ++all) light += luminance(c.at(x, y)) >= 180;
    }
    r.light_share = 100 * light / all;
    return r;
}

// The upper half holds the text (and the icon), the lower half the button band with "OK".
bool box_reads(const Colours& c, Reading* text, Reading* button) {
    if (c.height < 8) return false;
    *text = read_rows(c, 2, c.height / 2);
    *button = read_rows(c, c.height / 2, c.height - 2);
    return text->reads() && button->reads();
}

Window shown_window(Display* d, const std::string& title) {
    Window found = 0;
    wait_until(
        [&] {
            found = find_window_by_title(d, title);
            return found != 0 && is_viewable(d, found);
        },
        generous_ms);
    return found;
}

class MessageBoxScreen : public ::testing::TestWithParam<int> {};

TEST_P(MessageBoxScreen, TextAndButtonStandOutFromTheirFaces) {
    Xvfb server(800, 600, GetParam());
    Display* d = server.display();
    Child box({PEER_BINARY, "msgbox", "Depth box", "Something went wrong.\nSecond line."},
              {{"DISPLAY", server.display_name()}});
    const Window w = shown_window(d, "Depth box");
    ASSERT_NE(w, 0u) << box.output();
    Reading text, button;
    Colours seen;
    const bool reads = wait_until([&] { return box_reads(seen = read_colours(d, w), &text, &button); }, generous_ms);
    EXPECT_TRUE(reads) << "text: " << text.dark << " pixels of ink, " << text.light_share
                       << "% light around them; button: " << button.dark << " of ink, " << button.light_share
                       << "% light";
}

INSTANTIATE_TEST_SUITE_P(, MessageBoxScreen, ::testing::Values(8, 16, 24, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "_bits";
                         });

// An 8-bit screen has no GL visual: the full-screen view cannot get a pixel format and ends with its fatal
// box, which reads, and whose text is on standard error as one line. Enter closes it and the program ends.
TEST(FatalBox, OnAnEightBitScreenItReadsAndItsTextIsOnStandardError) {
    Xvfb server(1024, 768, 8);
    Display* d = server.display();
    orv_test::TempFolder home{"orv-fatal-box"};
    Child saver({ORVELANTO_BINARY, "/S"}, {{"DISPLAY", server.display_name()},
                                           {"HOME", home.path.string()},
                                           {"XDG_CONFIG_HOME", (home.path / "config").string()},
                                           {"XDG_DATA_HOME", (home.path / "data").string()},
                                           {"ORVELANTO_APPLICATION_TITLE", "Orvelanto"}});
    const std::string title = "Fatal Error In Orvelanto";
    const Window w = shown_window(d, title);
    ASSERT_NE(w, 0u) << saver.output();
    Reading text, button;
    const bool reads = wait_until([&] { return box_reads(read_colours(d, w), &text, &button); }, generous_ms);
    EXPECT_TRUE(reads) << "text: " << text.dark << " pixels of ink, " << text.light_share
                       << "% light around them; button: " << button.dark << " of ink, " << button.light_share
                       << "% light";
    EXPECT_EQ(saver.output(), "orvelanto: " + title + ": Fatal Error: Could not retrieve pixel format!\n");

    int status = -1;
    EXPECT_TRUE(wait_until(
        [&] {
            key_tap(d, XK_Return);
            return saver.wait_exit(200, &status);
        },
        generous_ms));
    EXPECT_EQ(status, 0) << saver.output();
}

}  // namespace
