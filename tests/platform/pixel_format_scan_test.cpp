// Choosing a pixel format reads only the formats that can serve the window: the choice is the one a scan
// of every described format makes, and far fewer framebuffer attributes are read on the way.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <dlfcn.h>

#include <optional>
#include <vector>

#include "platform/win32.h"
#include "platform/x11_internal.h"
#include "tests/support/gl_window.h"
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

using orv_test::pixel_format_request;

struct Case {
    const char* name;
    PIXELFORMATDESCRIPTOR pfd;
};

// The viewer's request and its neighbours: single buffering, extras that only some formats have, more
// bits than any has, and colour index, which no format of the window's visual draws.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"viewer", pixel_format_request(PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 24, 24)},
        {"single buffered", pixel_format_request(0, PFD_TYPE_RGBA, 24, 16)},
        {"alpha and stencil", pixel_format_request(PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 32, 24, 8, 8)},
        {"accumulation", pixel_format_request(PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 24, 24, 0, 0, 64)},
        {"stereo, deep", pixel_format_request(PFD_DOUBLEBUFFER | PFD_STEREO, PFD_TYPE_RGBA, 48, 32)},
        {"nothing asked", pixel_format_request(0, PFD_TYPE_RGBA, 0, 0)},
        {"colour index", pixel_format_request(PFD_DOUBLEBUFFER, PFD_TYPE_COLORINDEX, 8, 16)},
    };
    return all;
}

class PixelFormatScan : public orv_test::WindowOnXvfb {
protected:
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
};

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
