// Choosing a pixel format reads only the formats that can serve the window: the choice is the one a scan
// of every described format makes, and far fewer framebuffer attributes are read on the way.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <dlfcn.h>

#include <optional>
#include <vector>

#include "platform/win32.h"
#include "platform/x11_internal.h"
#include "tools/xharness/xharness.h"

namespace {

using namespace win32;

// Every attribute the platform reads goes through here (the platform is linked into this program, so its
// calls bind to this definition).
long attribute_reads = 0;

}  // namespace

extern "C" int glXGetFBConfigAttrib(Display* dpy, GLXFBConfig config, int attribute, int* value) {
    using Real = int (*)(Display*, GLXFBConfig, int, int*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glXGetFBConfigAttrib"));
    ++attribute_reads;
    return real(dpy, config, attribute, value);
}

namespace {

PIXELFORMATDESCRIPTOR request(DWORD flags, BYTE type, BYTE colour, BYTE depth, BYTE alpha = 0, BYTE stencil = 0,
                              BYTE accum = 0) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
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

struct Case {
    const char* name;
    PIXELFORMATDESCRIPTOR pfd;
};

// The viewer's request and its neighbours: single buffering, extras that only some formats have, more
// bits than any has, and colour index, which no format of the window's visual draws.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"viewer", request(PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 24, 24)},
        {"single buffered", request(0, PFD_TYPE_RGBA, 24, 16)},
        {"alpha and stencil", request(PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 32, 24, 8, 8)},
        {"accumulation", request(PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 24, 24, 0, 0, 64)},
        {"stereo, deep", request(PFD_DOUBLEBUFFER | PFD_STEREO, PFD_TYPE_RGBA, 48, 32)},
        {"nothing asked", request(0, PFD_TYPE_RGBA, 0, 0)},
        {"colour index", request(PFD_DOUBLEBUFFER, PFD_TYPE_COLORINDEX, 8, 16)},
    };
    return all;
}

class PixelFormatScan : public testing::Test {
protected:
    static void SetUpTestSuite() {
        xvfb_ = new xharness::Xvfb(320, 240);
        xvfb_->make_default();  // before the platform opens its connection
    }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }
    void SetUp() override {
        window_ = CreateWindowExA(0, "pixel formats", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, 0, nullptr);
        ASSERT_NE(window_, 0);
        dc_ = GetDC(window_);
        ASSERT_NE(dc_, 0);
    }
    void TearDown() override {
        if (IsWindow(window_)) DestroyWindow(window_);
    }

    // The best format for the request over every format, each described.
    static int full_scan_choice(const PIXELFORMATDESCRIPTOR& pfd) {
        namespace x11 = platform::x11;
        const VisualID visual = XVisualIDFromVisual(x11::visual());
        const int count = static_cast<int>(x11::formats()->size());
        std::optional<x11::FormatScore> best;
        int choice = 0;
        for (int i = 1; i <= count; ++i) {
            const std::optional<x11::FormatScore> score = x11::score_format(*x11::format_at(i), i, visual, pfd);
            if (score && (!best || *score < *best)) {
                best = score;
                choice = i;
            }
        }
        return choice;
    }

    static xharness::Xvfb* xvfb_;
    HWND window_ = 0;
    HDC dc_ = 0;
};

xharness::Xvfb* PixelFormatScan::xvfb_ = nullptr;

TEST_F(PixelFormatScan, ChoosesWhatAScanOfEveryFormatChooses) {
    // The choices first, while the formats are still undescribed; then the reference, over all of them.
    std::vector<int> chosen;
    for (const Case& c : cases()) chosen.push_back(ChoosePixelFormat(dc_, &c.pfd));
    for (std::size_t i = 0; i < cases().size(); ++i) {
        SCOPED_TRACE(cases()[i].name);
        EXPECT_EQ(chosen[i], full_scan_choice(cases()[i].pfd));
        // And again, now that every format is described.
        EXPECT_EQ(ChoosePixelFormat(dc_, &cases()[i].pfd), chosen[i]);
    }
    EXPECT_NE(chosen[0], 0) << "the viewer's request is served";
}

TEST_F(PixelFormatScan, ChoosingReadsOnlyWhatItNeeds) {
    const int count = DescribePixelFormat(dc_, 0, 0, nullptr);
    ASSERT_GT(count, 0);
    attribute_reads = 0;
    const PIXELFORMATDESCRIPTOR viewer = cases()[0].pfd;
    const int format = ChoosePixelFormat(dc_, &viewer);
    ASSERT_NE(format, 0);
    // Every format's id and visual; the rest only for the formats of the window's visual. Describing every
    // format reads twenty-odd attributes of each.
    EXPECT_LT(attribute_reads, 3L * count) << count << " formats";

    // The numbering is still over every format, and a described format is the one chosen.
    PIXELFORMATDESCRIPTOR chosen{};
    ASSERT_EQ(DescribePixelFormat(dc_, format, sizeof chosen, &chosen), count);
    EXPECT_TRUE(chosen.dwFlags & PFD_DRAW_TO_WINDOW);
    EXPECT_TRUE(chosen.dwFlags & PFD_DOUBLEBUFFER);
    EXPECT_EQ(platform::x11::format_at(format)->visual, XVisualIDFromVisual(platform::x11::visual()));
    EXPECT_EQ(SetPixelFormat(dc_, format, &viewer), TRUE);
}

}  // namespace
