// How the message box looks: its lines in the box's font from its margin, the stop icon before them, and
// the OK button centred along the bottom with its label, each compared with what the same drawing calls
// give in a window of this test. The box's own colours are read from the box.
#include "platform_fixture.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace platform_test {
namespace {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
};

// The smallest rectangle inside `within` holding every pixel that is not `ground`.
Rect ink(const xharness::Image& image, const Rect& within, std::uint32_t ground) {
    Rect r{within.right, within.bottom, within.left, within.top};
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (image.at(x, y) != ground) {
                r.left = std::min(r.left, x), r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1), r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

std::vector<std::uint32_t> crop(const xharness::Image& image, const Rect& r) {
    std::vector<std::uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) out.push_back(image.at(x, y));
    return out;
}

FontSpec box_font() {
    FontSpec font;
    font.face = "Liberation Sans";
    font.points = 10.0;
    return font;
}

class MessageBoxLook : public Platform {
protected:
    // `lines` drawn black on `ground` in a window of ours, one under the other at the font's line height,
    // and read back from the screen.
    xharness::Image reference(const std::vector<std::string>& lines, std::uint32_t ground) {
        constexpr int width = 400, height = 120;
        const HWND hwnd = make_window("reference", WS_POPUP | WS_VISIBLE, 0, 0, width, height);
        EXPECT_TRUE(pump_until([&] { return xharness::is_viewable(x(), static_cast<Window>(hwnd)); }));
        const HDC dc = GetDC(hwnd);
        const RECT all{0, 0, width, height};
        FillRectColor(dc, &all, RGB((ground >> 16) & 0xFF, (ground >> 8) & 0xFF, ground & 0xFF));
        int y = 10;
        for (const std::string& line : lines) {
            int w = 0, h = 0;
            MeasureTextUtf8(line, box_font(), &w, &h);
            DrawTextUtf8(dc, 10, y, line, box_font(), RGB(0, 0, 0));
            y += h;
        }
        sync_platform();
        return xharness::grab_window(x(), static_cast<Window>(hwnd));
    }
};

TEST_F(MessageBoxLook, LinesFromTheMarginBesideTheIconAndTheOkButtonCentredAlongTheBottom) {
    struct Case {
        const char* caption;
        std::vector<std::string> lines;
        bool stop;
    };
    const Case cases[] = {
        {"Look plain", {"Hata Oluştu - 0000 000 00 00 Telefona bildire bildirebilirsiniz?"}, false},
        {"Look stop", {"Fatal Error: Could not retrieve pixel format!", "Second line."}, true},
    };
    constexpr int margin = 14, icon = 32, gap = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        std::string text;
        for (const std::string& line : c.lines) text += (text.empty() ? "" : "\n") + line;
        auto box = peer({"msgbox", c.caption, text, c.stop ? "stop" : "plain"});
        Window found = 0;
        xharness::Image image;
        // Painted: black text is there (the lines and the label), and two looks in a row agree.
        ASSERT_TRUE(xharness::wait_until([&] {
            found = xharness::find_window_by_title(x(), c.caption);
            if (found == 0 || !xharness::is_viewable(x(), found)) return false;
            const xharness::Image before = image;
            image = xharness::grab_window(x(), found);
            return !image.empty() && image.pixels == before.pixels &&
                   std::count(image.pixels.begin(), image.pixels.end(), 0x000000u) > 100;
        })) << box->output();
        const int w = image.width, h = image.height;
        const std::uint32_t top_ground = image.at(w - 1, 0), band_ground = image.at(0, h - 1);

        // The band along the bottom and the button in it.
        int band_top = h;
        while (band_top > 0 && image.at(0, band_top - 1) == band_ground) --band_top;
        const Rect button = ink(image, {0, band_top, w, h}, band_ground);
        EXPECT_EQ(button.width(), 88);
        EXPECT_EQ(button.height(), 26);
        EXPECT_LE(std::abs(button.left - (w - button.right)), 1) << "centred";
        EXPECT_EQ(h - button.bottom, margin) << "above the bottom edge";
        EXPECT_EQ(button.top - band_top, margin) << "below the band's top";

        // The label: "OK" in the box's font, centred on the button.
        const Rect inside{button.left + 1, button.top + 1, button.right - 1, button.bottom - 1};
        const std::uint32_t button_ground = image.at(inside.left, inside.top);
        const Rect label = ink(image, inside, button_ground);
        ASSERT_FALSE(label.empty()) << "no label on the button";
        const xharness::Image ok = reference({"OK"}, button_ground);
        const Rect ok_ink = ink(ok, {0, 0, ok.width, ok.height}, button_ground);
        EXPECT_TRUE(crop(image, label) == crop(ok, ok_ink)) << "the label is not OK in the box's font";
        EXPECT_LE(std::abs((label.left - inside.left) - (inside.right - label.right)), 1) << "label centred";

        // The lines: the same pixels as the lines drawn in the box's font, from the margin (after the
        // icon and a gap), and inside the box with the margin to spare.
        const int text_left = margin + (c.stop ? icon + gap : 0);
        const Rect lines = ink(image, {text_left, 0, w, band_top}, top_ground);
        const xharness::Image want = reference(c.lines, top_ground);
        const Rect want_ink = ink(want, {0, 0, want.width, want.height}, top_ground);
        EXPECT_TRUE(crop(image, lines) == crop(want, want_ink)) << "the lines are not the text in the box's font";
        EXPECT_EQ(lines.left - text_left, want_ink.left - 10) << "the lines start at the margin";
        EXPECT_GE(w - lines.right, margin) << "the lines fit the box";
        if (!c.stop) {
            EXPECT_EQ(lines.top - margin, want_ink.top - 10) << "the first line under the top margin";
        }

        // The stop icon: a 32-pixel disc at the margin, level with the lines' middle.
        const Rect disc = ink(image, {0, 0, text_left, band_top}, top_ground);
        if (c.stop) {
            EXPECT_EQ(disc.left, margin);
            EXPECT_NEAR(disc.width(), icon, 1);
            EXPECT_NEAR(disc.height(), icon, 1);
            EXPECT_LE(std::abs((disc.top + disc.bottom) - (lines.top + lines.bottom)), 8) << "level with the lines";
        } else {
            EXPECT_TRUE(disc.empty()) << "an icon without MB_ICONSTOP";
        }
        if (HasFailure())
            xharness::save_png(image, xharness::artifact_path(std::string("msgbox-") + c.caption + ".png"));

        // Closed as a window manager's close box would (the keys go to the focus, which the reference
        // window may hold).
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = found;
        close.xclient.message_type = XInternAtom(x(), "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(x(), "WM_DELETE_WINDOW", False));
        XSendEvent(x(), found, False, NoEventMask, &close);
        XSync(x(), False);
        int status = -1;
        EXPECT_TRUE(box->wait_exit(20000, &status));
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
}  // namespace platform_test
