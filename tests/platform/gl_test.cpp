// Pixel formats, GL contexts, buffer swaps and palettes of the X11 backend, on a private Xvfb with Mesa.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>

#include <cstring>
#include <memory>

#include "platform/backend.h"
#include "platform/x11_internal.h"
#include "tests/support/gl_window.h"
#include "tools/xharness/xharness.h"

namespace {

using namespace win32;

// The request the viewer makes: double-buffered RGBA for OpenGL, 24 colour and 24 depth bits, and no
// PFD_DRAW_TO_WINDOW.
PIXELFORMATDESCRIPTOR viewer_request() {
    return orv_test::pixel_format_request(PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 24, 24);
}

// WindowOnXvfb supplies the window_, its dc_ and xvfb_, the private display the tests use.
class Gl : public orv_test::WindowOnXvfb {
protected:
    // The viewer's start-up on this window: format, context, current. Returns the format index.
    int make_gl_window() { return orv_test::make_current_gl(dc_, viewer_request()); }
};

TEST_F(Gl, ViewerRequestGetsDoubleBufferedRgbaWindowFormat) {
    const PIXELFORMATDESCRIPTOR request = viewer_request();
    const int format = ChoosePixelFormat(dc_, &request);
    ASSERT_GT(format, 0);
    PIXELFORMATDESCRIPTOR pfd{};
    // The return value is the number of formats, so it is at least the chosen index.
    const int count = DescribePixelFormat(dc_, format, sizeof pfd, &pfd);
    EXPECT_GE(count, format);
    // 40 is the byte size of PIXELFORMATDESCRIPTOR, and version 1 is what the structure carries.
    EXPECT_EQ(pfd.nSize, 40);
    EXPECT_EQ(pfd.nVersion, 1);
    EXPECT_TRUE(pfd.dwFlags & PFD_DRAW_TO_WINDOW);
    EXPECT_TRUE(pfd.dwFlags & PFD_SUPPORT_OPENGL);
    EXPECT_TRUE(pfd.dwFlags & PFD_DOUBLEBUFFER);
    EXPECT_FALSE(pfd.dwFlags & PFD_NEED_PALETTE);
    EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
    EXPECT_GE(pfd.cColorBits, 24);
    // The colour bit count is the sum of red, green and blue only, alpha not included.
    EXPECT_EQ(pfd.cColorBits, pfd.cRedBits + pfd.cGreenBits + pfd.cBlueBits);
    EXPECT_GE(pfd.cDepthBits, 24);
    // The chosen format fits the window it was chosen for.
    EXPECT_EQ(GetPixelFormat(dc_), 0);
    EXPECT_EQ(SetPixelFormat(dc_, format, &request), TRUE);
    EXPECT_EQ(GetPixelFormat(dc_), format);
}

TEST_F(Gl, ChooseRefusesUnusableRequests) {
    EXPECT_EQ(ChoosePixelFormat(dc_, nullptr), 0);
    const PIXELFORMATDESCRIPTOR request = viewer_request();
    // A null DC has no window to choose a format for.
    EXPECT_EQ(ChoosePixelFormat(0, &request), 0);

    // Colour-index drawing only where the screen offers it.
    bool any_colour_index = false;
    // With a null buffer only the count of formats comes back, which bounds the loop.
    const int count = DescribePixelFormat(dc_, 1, 0, nullptr);
    for (int i = 1; i <= count; ++i) {
        PIXELFORMATDESCRIPTOR pfd{};
        DescribePixelFormat(dc_, i, sizeof pfd, &pfd);
        any_colour_index |= pfd.iPixelType == PFD_TYPE_COLORINDEX && (pfd.dwFlags & PFD_DRAW_TO_WINDOW);
    }
    PIXELFORMATDESCRIPTOR colour_index = request;
    colour_index.iPixelType = PFD_TYPE_COLORINDEX;
    colour_index.cColorBits = 8;
    // A colour-index request may succeed only if some format offers colour index drawing to a
    // window.
    EXPECT_EQ(ChoosePixelFormat(dc_, &colour_index) != 0, any_colour_index);
}

TEST_F(Gl, DescribeReportsCountAndLeavesBadRequestsAlone) {
    const int count = DescribePixelFormat(dc_, 0, 0, nullptr);
    ASSERT_GT(count, 0);
    // A null buffer with a nonzero size still just returns the count.
    EXPECT_EQ(DescribePixelFormat(dc_, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr), count);

    PIXELFORMATDESCRIPTOR untouched;
    // Filling with 0xAB makes any byte the call writes show up in the comparison.
    std::memset(static_cast<void*>(&untouched), 0xAB, sizeof untouched);
    // Valid indices run from 1 to count; 0, -1 and count + 1 each fall outside.
    for (int bad : {0, -1, count + 1}) {
        PIXELFORMATDESCRIPTOR pfd = untouched;
        EXPECT_EQ(DescribePixelFormat(dc_, bad, sizeof pfd, &pfd), 0) << bad;
        EXPECT_EQ(std::memcmp(&pfd, &untouched, sizeof pfd), 0) << bad;
    }
    // A short buffer gets no more bytes than it has.
    PIXELFORMATDESCRIPTOR pfd = untouched;
    // Eight bytes cover only nSize, nVersion (2 bytes each) and dwFlags (4), so nSize is written
    // but cColorBits keeps 0xAB.
    EXPECT_EQ(DescribePixelFormat(dc_, 1, 8, &pfd), count);
    EXPECT_EQ(pfd.nSize, 40);
    EXPECT_EQ(pfd.cColorBits, 0xAB);

    // Every format describes itself consistently.
    for (int i = 1; i <= count; ++i) {
        PIXELFORMATDESCRIPTOR p{};
        ASSERT_EQ(DescribePixelFormat(dc_, i, sizeof p, &p), count);
        EXPECT_EQ(p.nSize, 40);
        EXPECT_TRUE(p.dwFlags & PFD_SUPPORT_OPENGL) << i;
        if (p.iPixelType == PFD_TYPE_RGBA) {
            EXPECT_EQ(p.cColorBits, p.cRedBits + p.cGreenBits + p.cBlueBits) << i;
            // Unlike the colour bits, the accumulation total includes alpha.
            EXPECT_EQ(p.cAccumBits, p.cAccumRedBits + p.cAccumGreenBits + p.cAccumBlueBits + p.cAccumAlphaBits) << i;
        }
    }
}

TEST_F(Gl, PixelFormatIsSetOnceForTheWindow) {
    const PIXELFORMATDESCRIPTOR request = viewer_request();
    const int count = DescribePixelFormat(dc_, 0, 0, nullptr);
    EXPECT_EQ(SetPixelFormat(dc_, 0, &request), FALSE);
    EXPECT_EQ(SetPixelFormat(dc_, count + 1, &request), FALSE);
    // A format that cannot draw to a window is refused.
    for (int i = 1; i <= count; ++i) {
        PIXELFORMATDESCRIPTOR p{};
        DescribePixelFormat(dc_, i, sizeof p, &p);
        // Only the first format that cannot draw to a window is tried.
        if (!(p.dwFlags & PFD_DRAW_TO_WINDOW)) {
            EXPECT_EQ(SetPixelFormat(dc_, i, &request), FALSE) << i;
            break;
        }
    }
    EXPECT_EQ(GetPixelFormat(dc_), 0);

    const int format = ChoosePixelFormat(dc_, &request);
    ASSERT_GT(format, 0);
    EXPECT_EQ(SetPixelFormat(dc_, format, &request), TRUE);
    // Setting the same format again succeeds, even without a descriptor.
    EXPECT_EQ(SetPixelFormat(dc_, format, nullptr), TRUE);
    // Any other index after a format is set is refused, and the first one stays.
    EXPECT_EQ(SetPixelFormat(dc_, format == 1 ? 2 : format - 1, &request), FALSE);
    EXPECT_EQ(GetPixelFormat(dc_), format);
}

TEST_F(Gl, ContextDrawsIntoTheWindow) {
    make_gl_window();
    ASSERT_NE(glGetString(GL_VERSION), nullptr);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char back[4] = {};
    glReadBuffer(GL_BACK);
    // The back buffer is read before the swap to show that the clear itself worked.
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[1], 0);
    ASSERT_EQ(SwapBuffers(dc_), TRUE);

    // The swap reaches the window itself. (Mesa's software path keeps no readable front buffer, so the
    // window's pixels are read from the server.)
    Display* dpy = xvfb_->display();
    const auto window = static_cast<Window>(window_);
    // Two points, (5,5) and (60,40), must both be red, so a partly updated window fails.
    auto red = [&] {
        const xharness::Image image = xharness::grab_window(dpy, window);
        return !image.empty() && image.at(5, 5) == 0xFF0000u && image.at(60, 40) == 0xFF0000u;
    };
    EXPECT_TRUE(xharness::wait_until(red));
    // With no background the server leaves GL's drawing alone when it clears or exposes the window.
    XClearArea(dpy, window, 0, 0, 0, 0, True);
    XSync(dpy, False);
    EXPECT_TRUE(red());
}

TEST_F(Gl, ContextNeedsAPixelFormat) {
    EXPECT_EQ(wglCreateContext(dc_), 0);
    EXPECT_EQ(wglCreateContext(0), 0);
    EXPECT_EQ(SwapBuffers(dc_), FALSE);
    // 0x1234 is not a handle that wglCreateContext returned, so making it current fails.
    EXPECT_EQ(wglMakeCurrent(dc_, 0x1234), FALSE);
    // Making no context current always succeeds, even with no DC.
    EXPECT_EQ(wglMakeCurrent(0, 0), TRUE);
}

TEST_F(Gl, VanishedWindowFailsQuietly) {
    const int format = make_gl_window();
    const HGLRC context = wglCreateContext(dc_);
    ASSERT_NE(context, 0);
    // Another client destroys the window under us.
    XDestroyWindow(xvfb_->display(), static_cast<Window>(window_));
    XSync(xvfb_->display(), False);
    EXPECT_EQ(SwapBuffers(dc_), FALSE);
    EXPECT_EQ(wglMakeCurrent(0, 0), TRUE);
    EXPECT_EQ(wglMakeCurrent(dc_, context), FALSE);
    const PIXELFORMATDESCRIPTOR request = viewer_request();
    EXPECT_EQ(ChoosePixelFormat(dc_, &request), 0);
    EXPECT_EQ(SetPixelFormat(dc_, format, &request), FALSE);
}

TEST_F(Gl, DestroyedWindowTakesItsFormatAndCurrentContextAlong) {
    make_gl_window();
    ASSERT_NE(glXGetCurrentContext(), nullptr);
    ASSERT_EQ(DestroyWindow(window_), TRUE);
    // DestroyWindow also drops the current GLX context.
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    glClear(GL_COLOR_BUFFER_BIT);  // nothing current: does nothing
    EXPECT_EQ(GetPixelFormat(dc_), 0);
    EXPECT_EQ(SwapBuffers(dc_), FALSE);
    EXPECT_EQ(wglCreateContext(dc_), 0);
}

TEST_F(Gl, GetIntegervGoesThroughTheTable) {
    int value = -5;
    // win32::glGetIntegerv goes through the Backend table; with no context current, the value is
    // left alone.
    win32::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    EXPECT_EQ(value, -5) << "no context is current yet";

    make_gl_window();
    GLint real = 0;
    ::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &real);
    ASSERT_GT(real, 0);
    win32::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    EXPECT_EQ(value, real);
    {
        // ScopedOverride swaps the table entry until the end of this block; other names are left
        // untouched.
        platform::ScopedOverride small(&platform::Backend::glGetIntegerv, [](unsigned int pname, int* params) {
            if (pname == GL_MAX_TEXTURE_SIZE) *params = 1024;
        });
        win32::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
        EXPECT_EQ(value, 1024);
    }
    // Once the override is gone, the real value comes through again.
    win32::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    EXPECT_EQ(value, real);
}

// Entry i gets red, green and blue all equal to i with flags 0; the version matches what the test
// expects the selected palette to report.
LOGPALETTE grey_palette(int entries) {
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = static_cast<WORD>(entries);
    for (int i = 0; i < entries; ++i) {
        const BYTE v = static_cast<BYTE>(i);
        palette.palPalEntry[i] = PALETTEENTRY{v, v, v, 0};
    }
    return palette;
}

TEST_F(Gl, PalettesAreKeptPerDeviceContext) {
    EXPECT_EQ(CreatePalette(nullptr), 0);
    // A default LOGPALETTE has zero entries and is refused.
    EXPECT_EQ(CreatePalette(std::make_unique<LOGPALETTE>().get()), 0);
    EXPECT_EQ(RealizePalette(dc_), 0u);
    EXPECT_EQ(platform::x11::selected_palette(dc_), nullptr);

    auto source = std::make_unique<LOGPALETTE>(grey_palette(256));
    const HPALETTE grey256 = CreatePalette(source.get());
    ASSERT_NE(grey256, 0);
    *source = grey_palette(16);  // the layer keeps its own copy
    const HPALETTE grey16 = CreatePalette(source.get());
    ASSERT_NE(grey16, 0);
    EXPECT_NE(grey16, grey256);
    source->palNumEntries = 257;  // more than the structure holds
    EXPECT_EQ(CreatePalette(source.get()), 0);

    // SelectPalette returns the palette it replaces, 0 when none was selected.
    EXPECT_EQ(SelectPalette(dc_, grey256, FALSE), 0);
    // RealizePalette returns the number of entries of the selected palette.
    EXPECT_EQ(RealizePalette(dc_), 256u);
    const LOGPALETTE* selected = platform::x11::selected_palette(dc_);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->palVersion, 0x300);
    EXPECT_EQ(selected->palNumEntries, 256);
    EXPECT_EQ(selected->palPalEntry[0].peRed, 0);
    EXPECT_EQ(selected->palPalEntry[255].peRed, 255);
    EXPECT_EQ(selected->palPalEntry[255].peBlue, 255);

    EXPECT_EQ(SelectPalette(dc_, grey16, FALSE), grey256);
    EXPECT_EQ(RealizePalette(dc_), 16u);
    EXPECT_EQ(platform::x11::selected_palette(dc_)->palPalEntry[15].peGreen, 15);

    // An unknown handle or a DC of no window changes nothing.
    EXPECT_EQ(SelectPalette(dc_, 0x7777, FALSE), 0);
    EXPECT_EQ(SelectPalette(0, grey256, FALSE), 0);
    // The 16-entry palette is still selected after the refused calls.
    EXPECT_EQ(RealizePalette(dc_), 16u);
}

}  // namespace
