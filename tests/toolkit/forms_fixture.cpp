/*
 * Provides the shared setup for the form tests: a 640 x 480 virtual X server started once for the
 * whole process, a second client connection onto it that can look at and drive the forms' windows,
 * and helpers for building windows, designs and event logs. Tests build FormDesign and
 * PictureDesign records with design and box, record events through LogForm, and compare the log
 * with joined and contains. The gradient helpers build a test picture and give the expected colour
 * of each of its pixels.
 */
#include "tests/toolkit/forms_fixture.h"

#include <cstdio>

#include "tests/support/process_xvfb.h"

namespace forms_test {
namespace {

// The static initializer starts the server before any test runs; its 640 x 480 size is the screen
// that the maximize and centring tests expect.
[[maybe_unused]] const bool xvfb_started = orv_test::use_process_xvfb(640, 480);

}  // namespace

xharness::Xvfb& xvfb() { return orv_test::process_xvfb(); }

Display* other_client() { return xvfb().display(); }

// override_redirect keeps a window manager from taking over the window, and XSync makes sure the
// window exists on the server before it is returned.
Window unmanaged_window(Display* dpy, int x, int y, unsigned width, unsigned height, unsigned long background) {
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, width, height, 0, 0, background);
    XSetWindowAttributes attrs;
    attrs.override_redirect = True;
    XChangeWindowAttributes(dpy, window, CWOverrideRedirect, &attrs);
    XMapRaised(dpy, window);
    XSync(dpy, False);
    return window;
}

FormDesign design(const std::string& caption, int border_style, ScaleMode scale, float w_twips, float h_twips,
                  float left_twips, float top_twips) {
    FormDesign d;
    d.caption = caption;
    d.border_style = border_style;
    d.scale_mode = scale;
    d.client_width = w_twips;
    d.client_height = h_twips;
    d.left = left_twips;
    d.top = top_twips;
    // Every form design defaults to a white background.
    d.back_color = 0x00FFFFFF;
    return d;
}

PictureDesign box(float left, float top, float width, float height, COLORREF back, bool border) {
    PictureDesign d;
    d.left = left;
    d.top = top;
    d.width = width;
    d.height = height;
    d.back_color = back;
    d.border = border;
    return d;
}

void LogForm::Form_Resize() {
    char text[96];
    // %g prints whole numbers without decimals, so the log reads "F Resize 200x100" and not
    // "200.000000x100.000000".
    std::snprintf(text, sizeof text, "%s Resize %gx%g", name_.c_str(), ScaleWidth(), ScaleHeight());
    log_.emplace_back(text);
}

bool contains(const std::vector<std::string>& log, const std::string& entry) {
    for (const auto& e : log)
        if (e == entry) return true;
    return false;
}

std::string joined(const std::vector<std::string>& log) {
    std::string s;
    for (const auto& e : log) s += e + "; ";
    return s;
}

Picture gradient(int w, int h) {
    // The buffer holds three bytes a pixel, in blue, green, red order, filled row by row.
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &bgr[static_cast<std::size_t>((y * w + x) * 3)];
            p[0] = static_cast<std::uint8_t>(4 * x);
            p[1] = static_cast<std::uint8_t>(10 * y);
            p[2] = 200;
        }
    return Picture::from_pixels(w, h, std::move(bgr));
}
// Packs the same colour as 0xRRGGBB; for example x = 1, y = 2 gives red 200, green 20 and blue 4,
// which is 0xC81404.
std::uint32_t gradient_at(int x, int y) { return (200u << 16) | (static_cast<std::uint32_t>(10 * y) << 8) | (4u * x); }

}  // namespace forms_test
