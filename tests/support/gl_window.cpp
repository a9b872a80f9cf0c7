/*
 * Helps the GL tests: builds a pixel-format request, chooses and sets a format on a device context
 * and makes a new context current, checking each step as a test expectation. The fixture starts
 * one Xvfb for the whole suite and makes it the default before anything connects, then gives each
 * test a shown popup window and its DC. TearDown releases the current context before it destroys
 * the window.
 */
#include "tests/support/gl_window.h"

namespace orv_test {

using namespace win32;

PIXELFORMATDESCRIPTOR pixel_format_request(DWORD flags, BYTE type, BYTE colour, BYTE depth, BYTE alpha, BYTE stencil,
                                           BYTE accum) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    // OpenGL support is always added to the caller's flags.
    pfd.dwFlags = flags | PFD_SUPPORT_OPENGL;
    pfd.iPixelType = type;
    pfd.cColorBits = colour;
    pfd.cDepthBits = depth;
    pfd.cAlphaBits = alpha;
    pfd.cStencilBits = stencil;
    pfd.cAccumBits = accum;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// Uses EXPECT rather than ASSERT so the function can still return 0 on the first failed step and
// skip the steps after it.
int make_current_gl(HDC dc, const PIXELFORMATDESCRIPTOR& request) {
    const int format = ChoosePixelFormat(dc, &request);
    EXPECT_GT(format, 0);
    if (format <= 0) return 0;
    const BOOL set = SetPixelFormat(dc, format, &request);
    EXPECT_EQ(set, TRUE);
    if (set != TRUE) return 0;
    const HGLRC context = wglCreateContext(dc);
    EXPECT_NE(context, 0);
    if (context == 0) return 0;
    const BOOL current = wglMakeCurrent(dc, context);
    EXPECT_EQ(current, TRUE);
    return current == TRUE ? format : 0;
}

xharness::Xvfb* WindowOnXvfb::xvfb_ = nullptr;

void WindowOnXvfb::SetUpTestSuite() {
    xvfb_ = new xharness::Xvfb(320, 240);
    xvfb_->make_default();  // before the platform opens its connection
}

void WindowOnXvfb::TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
}

void WindowOnXvfb::SetUp() {
    window_ = CreateWindowExA(0, "gl test", WS_POPUP | WS_VISIBLE, 10, 10, 64, 48, 0, nullptr);
    ASSERT_NE(window_, 0);
    dc_ = GetDC(window_);
    ASSERT_NE(dc_, 0);
}

void WindowOnXvfb::TearDown() {
    // The context is released first, so nothing stays current on a window that is about to be
    // destroyed.
    wglMakeCurrent(0, 0);
    if (IsWindow(window_)) DestroyWindow(window_);
}

}  // namespace orv_test
