// Choosing a pixel format: how formats rank and when formats of other visuals are looked at, over
// hand-built formats (the server's formats give the window's visual to one format alone); and on the
// server, the choice reads only the formats that can serve the window: it is the one a scan of every
// described format makes, and far fewer framebuffer attributes are read on the way.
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
namespace x11 = platform::x11;

constexpr VisualID kWindowVisual = 0x21;
constexpr VisualID kOtherVisual = 0x22;

// A described format that draws RGBA into windows in the main plane, with these bits.
x11::PixelFormat format(VisualID visual, bool double_buffered, BYTE colour, BYTE depth) {
    x11::PixelFormat f;
    f.visual_read = f.described = true;
    f.visual = visual;
    f.window_capable = f.renderable = true;
    f.render_type = GLX_RGBA_BIT;
    f.pfd.nSize = sizeof f.pfd;
    f.pfd.nVersion = 1;
    f.pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (double_buffered ? PFD_DOUBLEBUFFER : 0);
    f.pfd.iPixelType = PFD_TYPE_RGBA;
    f.pfd.cColorBits = colour;
    f.pfd.cDepthBits = depth;
    return f;
}

TEST(PixelFormatRanking, TheWindowsVisualFirstThenEnoughBitsThenTheClosest) {
    const PIXELFORMATDESCRIPTOR double_24 = pixel_format_request(PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 24, 24);
    const PIXELFORMATDESCRIPTOR single_24 = pixel_format_request(0, PFD_TYPE_RGBA, 24, 24);
    struct Row {
        const char* name;
        x11::PixelFormat better, worse;
        PIXELFORMATDESCRIPTOR request;
    };
    const Row rows[] = {
        {"the window's visual, though short of bits, over an exact match of another visual",
         format(kWindowVisual, true, 16, 16), format(kOtherVisual, true, 24, 24), double_24},
        {"enough colour bits over too few", format(kWindowVisual, true, 32, 24), format(kWindowVisual, true, 16, 24),
         double_24},
        {"enough depth bits over too few", format(kWindowVisual, true, 24, 32), format(kWindowVisual, true, 24, 16),
         double_24},
        {"the closer colour bits", format(kWindowVisual, true, 24, 24), format(kWindowVisual, true, 32, 24), double_24},
        {"the closer depth bits", format(kWindowVisual, true, 24, 24), format(kWindowVisual, true, 24, 32), double_24},
        {"single buffering when it is asked for", format(kWindowVisual, false, 24, 24),
         format(kWindowVisual, true, 24, 24), single_24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The worse one has the lower number, so that the number alone would pick it.
        const auto better = x11::score_format(row.better, 2, kWindowVisual, row.request);
        const auto worse = x11::score_format(row.worse, 1, kWindowVisual, row.request);
        ASSERT_TRUE(better.has_value());
        ASSERT_TRUE(worse.has_value());
        EXPECT_LT(*better, *worse);
    }
    // Formats alike: the lower number.
    const x11::PixelFormat same = format(kWindowVisual, true, 24, 24);
    EXPECT_LT(*x11::score_format(same, 1, kWindowVisual, double_24),
              *x11::score_format(same, 2, kWindowVisual, double_24));
}

TEST(PixelFormatRanking, FormatsThatCannotServeTheRequestAreNotRanked) {
    const PIXELFORMATDESCRIPTOR rgba = pixel_format_request(PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 24, 24);
    const PIXELFORMATDESCRIPTOR colour_index = pixel_format_request(PFD_DOUBLEBUFFER, PFD_TYPE_COLORINDEX, 8, 16);
    struct Row {
        const char* name;
        void (*spoil)(x11::PixelFormat&);
        PIXELFORMATDESCRIPTOR request;
    };
    const Row rows[] = {
        {"draws into no window", [](x11::PixelFormat& f) { f.window_capable = false; }, rgba},
        {"not renderable", [](x11::PixelFormat& f) { f.renderable = false; }, rgba},
        {"an overlay plane", [](x11::PixelFormat& f) { f.level = 1; }, rgba},
        {"colour index for RGBA", [](x11::PixelFormat& f) { f.render_type = GLX_COLOR_INDEX_BIT; }, rgba},
        {"RGBA for colour index", [](x11::PixelFormat&) {}, colour_index},
        {"single buffered for double buffering", [](x11::PixelFormat& f) { f.pfd.dwFlags &= ~PFD_DOUBLEBUFFER; }, rgba},
    };
    const x11::PixelFormat serves = format(kWindowVisual, true, 24, 24);
    ASSERT_TRUE(x11::score_format(serves, 1, kWindowVisual, rgba).has_value());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        x11::PixelFormat f = serves;
        row.spoil(f);
        EXPECT_FALSE(x11::score_format(f, 1, kWindowVisual, row.request).has_value());
    }
}

// The formats of other visuals count only when no format of the window's visual can serve the request;
// then the best of them is chosen. (Described formats: nothing is asked of a display.)
TEST(PixelFormatChoice, OtherVisualsOnlyWhenTheWindowsVisualServesNothing) {
    std::vector<x11::PixelFormat> formats = {
        format(kOtherVisual, true, 32, 32),    // 1
        format(kOtherVisual, true, 24, 24),    // 2: the best of another visual
        format(kWindowVisual, false, 24, 16),  // 3: the window's visual, single buffered
        format(kWindowVisual, false, 24, 24),  // 4
    };
    auto choose = [&](DWORD flags, BYTE type) {
        return x11::choose_format(nullptr, formats, kWindowVisual, pixel_format_request(flags, type, 24, 24));
    };
    EXPECT_EQ(choose(0, PFD_TYPE_RGBA), 4);
    EXPECT_EQ(choose(PFD_DOUBLEBUFFER, PFD_TYPE_RGBA), 2) << "double buffering: only another visual has it";
    EXPECT_EQ(choose(PFD_DOUBLEBUFFER, PFD_TYPE_COLORINDEX), 0) << "nothing serves colour index";
}

struct Case {
    const char* name;
    PIXELFORMATDESCRIPTOR pfd;
};

// The viewer's request and its neighbours: single buffering, extras that only some formats have, more
// bits than any has, and colour index, which no format of the server serves at all.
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
