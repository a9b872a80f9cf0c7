// The sphere's strips, read back from the recording OpenGL.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/win32.h"
#include "tests/support/recording_gl.h"
#include "toolkit/forms.h"
#include "viewer/Form1.h"

// Only the sphere's own source file is linked: the rest of what it refers to, the paint handler's device
// context and swap, stands here. No test here calls them.
win32::HDC toolkit::PictureBox::hDC() { return 0; }
win32::BOOL win32::SwapBuffers(win32::HDC) { return win32::FALSE; }

namespace {

using recgl::Call;

struct Vertex {
    float s, t, x, y, z;
};

// The strips of one emission, checked for their shape on the way.
struct Strips {
    std::vector<std::vector<Vertex>> bands;
};

float arg(const Call& c, std::size_t i) { return static_cast<float>(c.args.at(i)); }

Strips record_sphere() {
    recgl::clear();
    Form1::emit_sphere();
    const std::vector<Call>& calls = recgl::calls();
    Strips strips;
    std::size_t k = 0;
    while (k < calls.size()) {
        EXPECT_EQ(calls[k].name, "glBegin") << "call " << k;
        EXPECT_EQ(calls[k].args, std::vector<double>{GL_QUAD_STRIP});
        ++k;
        EXPECT_EQ(calls[k].name, "glColor3f") << "the colour follows glBegin";
        EXPECT_EQ(calls[k].args, (std::vector<double>{1.0, 1.0, 1.0}));
        ++k;
        std::vector<Vertex>& band = strips.bands.emplace_back();
        while (k < calls.size() && calls[k].name == "glTexCoord2f") {
            const Call& tex = calls[k];
            const Call& pos = calls.at(k + 1);
            EXPECT_EQ(pos.name, "glVertex3f") << "each texture coordinate goes before its vertex, call " << k;
            band.push_back({arg(tex, 0), arg(tex, 1), arg(pos, 0), arg(pos, 1), arg(pos, 2)});
            k += 2;
        }
        EXPECT_EQ(calls.at(k).name, "glEnd");
        ++k;
    }
    return strips;
}

TEST(Sphere, ThirtyTwoStripsOf130VerticesAndNothingElse) {
    const Strips strips = record_sphere();
    ASSERT_EQ(strips.bands.size(), 32u);
    std::size_t total = 0;
    for (const auto& band : strips.bands) {
        EXPECT_EQ(band.size(), 130u);
        total += band.size();
    }
    EXPECT_EQ(total, 4160u);
    // Quad strips of 130 vertices: 64 quads each.
    EXPECT_EQ((total - 2 * strips.bands.size()) / 2, 2048u);
}

TEST(Sphere, SampleVertices) {
    struct Sample {
        int band, column;
        bool first;
        double s, t, x, y, z;
    };
    const Sample samples[] = {
        {0, 0, true, 0, 0.03125, 784.1371, -7961.4780, 0},
        {0, 0, false, 0, 0, 0, -8000, 0},
        {0, 1, true, 0.015625, 0.03125, 780.3613, -7961.4780, 76.8589},
        {0, 1, false, 0.015625, 0, 0, -8000, 0},
        {15, 0, true, 0, 0.5, 8000, 0, 0},
        {15, 0, false, 0, 0.46875, 7961.4780, -784.1371, 0},
        {16, 16, true, 0.25, 0.53125, 0, 784.1371, 7961.4780},
        {16, 16, false, 0.25, 0.5, 0, 0, 8000},
        {31, 64, true, 1, 1, 0, 8000, 0},
        {31, 64, false, 1, 0.96875, 784.1371, 7961.4780, 0},
    };
    // Four decimals as given, plus the single-precision rounding of the value; a 0 stands for less than
    // 1e-9 in magnitude.
    const auto near = [](float got, double want) {
        if (want == 0) return std::abs(got) < 1e-9;
        return std::abs(got - want) <= 5e-5 + std::abs(want) * 6e-8;
    };
    const Strips strips = record_sphere();
    ASSERT_EQ(strips.bands.size(), 32u);
    for (const Sample& c : samples) {
        SCOPED_TRACE(::testing::Message()
                     << "band " << c.band << " column " << c.column << (c.first ? " first" : " second"));
        const Vertex& v = strips.bands.at(c.band).at(2 * c.column + (c.first ? 0 : 1));
        EXPECT_EQ(v.s, static_cast<float>(c.s));
        EXPECT_EQ(v.t, static_cast<float>(c.t));
        EXPECT_TRUE(near(v.x, c.x)) << v.x;
        EXPECT_TRUE(near(v.y, c.y)) << v.y;
        EXPECT_TRUE(near(v.z, c.z)) << v.z;
    }
}

TEST(Sphere, EveryVertexOnTheRadiusWithGridTextureCoordinates) {
    const Strips strips = record_sphere();
    for (std::size_t i = 0; i < strips.bands.size(); ++i) {
        const auto& band = strips.bands[i];
        for (std::size_t k = 0; k < band.size(); ++k) {
            const Vertex& v = band[k];
            const double r = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
            EXPECT_GE(r, 7999.9997) << "band " << i << " vertex " << k;
            EXPECT_LE(r, 8000.0004) << "band " << i << " vertex " << k;
            // s = column / 64; t = the band's north edge for the first vertex of a pair, its south edge
            // for the second.
            EXPECT_EQ(v.s, static_cast<float>((k / 2) / 64.0));
            EXPECT_EQ(v.t, static_cast<float>((2.0 * (i + (k % 2 == 0 ? 1 : 0))) / 64));
        }
    }
}

// Seen from the centre with +y up, looking along +x, +z lies to the right; s must grow that way, or the
// panorama reads mirrored from inside.
TEST(Sphere, TextureRunsRightwardsSeenFromInside) {
    const Strips strips = record_sphere();
    const auto& equator_band = strips.bands.at(16);  // its second vertices lie on the equator
    const Vertex& at_s0 = equator_band.at(1);
    const Vertex& at_quarter = equator_band.at(2 * 16 + 1);
    EXPECT_GT(at_s0.x, 7999.0f);
    EXPECT_GT(at_quarter.z, 7999.0f);
    EXPECT_LT(at_s0.s, at_quarter.s);
}

}  // namespace
