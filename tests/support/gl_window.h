// A window of ours on a private Xvfb, for the tests of pixel formats and GL contexts.
#pragma once

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "tools/xharness/xharness.h"

namespace orv_test {

// A pixel-format request for OpenGL: `flags` besides PFD_SUPPORT_OPENGL, in the main plane.
win32::PIXELFORMATDESCRIPTOR pixel_format_request(win32::DWORD flags, win32::BYTE type, win32::BYTE colour,
                                                  win32::BYTE depth, win32::BYTE alpha = 0, win32::BYTE stencil = 0,
                                                  win32::BYTE accum = 0);

// Chooses and sets a format for the request on `dc`, then makes a new context current. Returns the
// format's index, or 0 when a step failed: each failure is a test failure, and the steps after it are not
// tried.
int make_current_gl(win32::HDC dc, const win32::PIXELFORMATDESCRIPTOR& request);

// One Xvfb for the suite (the platform's connection goes to it) and a fresh shown popup window with its
// device context for each test.
class WindowOnXvfb : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static xharness::Xvfb* xvfb_;
    win32::HWND window_ = 0;
    win32::HDC dc_ = 0;
};

}  // namespace orv_test
