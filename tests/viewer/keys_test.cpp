// Keyboard commands: the table of keys, the clamps of the field of view and the scale, the help picture
// and the lighting presets, on the real viewer in a private X server.
#include <bit>
#include <cmath>
#include <cstring>

#include "tests/viewer/viewer_fixture.h"
#include "tools/xharness/xharness.h"

// Xlib last: its macros must not reach the program's headers.
#include <GL/gl.h>
#include <GL/glx.h>

namespace input_test {
namespace {

// Compares floats by exact bit pattern rather than by value, so a result one rounding step away
// fails, and -0.0 and 0.0 count as different.
constexpr std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// This file's own copies of the scale limits, used only to fill the tables. The program's real
// limits are checked separately, by bit pattern, against Form1.
constexpr float min_scale = 0.00321f;
constexpr float max_scale = 9.99999f;

// What drawing each command does, as recorded letters (see recording_gl.h).
const std::string none = "";
using recgl::full_redraw;
using recgl::list_redraw;
// The trace every lighting key leaves. The F3 to F8 rows of the key table and the preset tests all
// expect exactly this string.
const std::string relight = "MNSV";  // otoc, then Pohled

// The state expected after one key from the start state: field of view, scale, the two turns, help
// visibility and the redraw letters recorded.
struct KeyCase {
    const char* name;
    std::int16_t code;
    std::int32_t field_of_view;
    float sphere_scale;
    float rotation_x;
    float rotation_y;
    bool help_visible;
    std::string drawn;
};
// Lets googletest print a case by its name instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// From field of view 100, scale 0.6, no turn, help hidden.
const KeyCase key_table[] = {
    {"F1", win32::VK_F1, 100, 0.6f, 0, 0, true, none},
    {"EscWithHelpHidden", win32::VK_ESCAPE, 100, 0.6f, 0, 0, true, none},
    {"F2", win32::VK_F2, 120, min_scale, 0, 0, false, full_redraw},
    {"F9", win32::VK_F9, 100, 0.6f, 0, 0, false, none},
    {"Home", win32::VK_HOME, 100, 0.66000003f, 0, 0, false, list_redraw},
    {"End", win32::VK_END, 100, 0.54000002f, 0, 0, false, list_redraw},
    {"PageDown", win32::VK_NEXT, 103, 0.6f, 0, 0, false, full_redraw},
    {"PageUp", win32::VK_PRIOR, 97, 0.6f, 0, 0, false, full_redraw},
    {"Down", win32::VK_DOWN, 100, 0.6f, 1, 0, false, list_redraw},
    {"Up", win32::VK_UP, 100, 0.6f, -1, 0, false, list_redraw},
    {"Right", win32::VK_RIGHT, 100, 0.6f, 0, 1, false, list_redraw},
    {"Left", win32::VK_LEFT, 100, 0.6f, 0, -1, false, list_redraw},
    {"F4", win32::VK_F4, 100, 0.6f, 0, 0, false, relight},
    {"F5", win32::VK_F5, 100, 0.6f, 0, 0, false, relight},
    {"F6", win32::VK_F6, 100, 0.6f, 0, 0, false, relight},
    {"F7", win32::VK_F7, 100, 0.6f, 0, 0, false, relight},
    {"F8", win32::VK_F8, 100, 0.6f, 0, 0, false, relight},
    {"F3", win32::VK_F3, 100, 0.6f, 0, 0, false, relight},
    // Not in the table: only the tour restarts.
    {"Letter", 'A', 100, 0.6f, 0, 0, false, none},
    {"F11", win32::VK_F11, 100, 0.6f, 0, 0, false, none},
    {"Shift", win32::VK_SHIFT, 100, 0.6f, 0, 0, false, none},
    {"Zero", 0, 100, 0.6f, 0, 0, false, none},
    {"Negative", -win32::VK_ESCAPE, 100, 0.6f, 0, 0, false, none},
    {"NearF1", win32::VK_F1 + 256, 100, 0.6f, 0, 0, false, none},
};

// Each row of the key table becomes its own test, on a fresh viewer.
class KeyTable : public ViewerTest, public ::testing::WithParamInterface<KeyCase> {};

// The rows show that F1 and Esc with help hidden both show the help without drawing, and that F2
// jumps to field of view 120 with the minimum scale. PageDown and PageUp move the field of view by
// 3, arrows turn by 1, and Home and End scale by a tenth. Codes outside the table, including 0,
// negatives and F1 plus 256, change nothing but the tour counter.
TEST_P(KeyTable, DoesItsCommandRestartsTheTourAndDrawsAsListed) {
    const KeyCase& k = GetParam();
    // A nonzero tour counter, so that every key, even one with no command, is seen to reset it to
    // 0.
    f().tour_tick = 1234;
    // A local copy, because key_isle takes the code by reference; checking the copy afterwards
    // shows the call never writes to it.
    std::int16_t code = k.code;
    f().key_isle(code);

    EXPECT_EQ(code, k.code) << "the key code is only read";
    EXPECT_EQ(f().tour_tick, 0);
    EXPECT_EQ(f().field_of_view, k.field_of_view);
    EXPECT_EQ(bits(f().sphere_scale), bits(k.sphere_scale)) << f().sphere_scale;
    EXPECT_EQ(f().rotation_x, k.rotation_x);
    EXPECT_EQ(f().rotation_y, k.rotation_y);
    // No key turns about z.
    EXPECT_EQ(f().rotation_z, 0);
    EXPECT_EQ(f().Picture2.Visible(), k.help_visible);
    EXPECT_EQ(recgl::redraw_trace(), k.drawn);
    EXPECT_TRUE(show_cursor_calls().empty()) << "no key but the two exits touches the cursor";
}

// The row names become test names, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::ValuesIn(key_table),
                         [](const auto& info) { return std::string(info.param.name); });

// The KeyDown of the picture controls forwards the same reference; the shift state plays no part.
TEST_F(ViewerTest, KeyDownForwardsWhateverTheShiftState) {
    // Five presses, one for each shift state, each turning by one degree, so the y turn ends at 5.
    // Any shift state that blocked or doubled a press would change that total.
    for (std::int16_t shift : {0, 1, 2, 4, 7}) {
        std::int16_t code = win32::VK_RIGHT;
        f().picture_KeyDown(code, shift);
    }
    EXPECT_EQ(f().rotation_y, 5);
}

// The keys pressed in order. Only the last one is expected to end the program.
struct EndingCase {
    const char* name;
    std::vector<std::int16_t> keys;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class Ending : public ViewerTest, public ::testing::WithParamInterface<EndingCase> {};

// The ending sequence puts the wheel hook back, shows the cursor and ends the program.
TEST_P(Ending, EndsThroughTheEndingSequence) {
    const auto& keys = GetParam().keys;
    // Presses every key except the last. Written as i + 1 < size, so a one-key case runs the loop
    // zero times.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) press(keys[i]);
    // None of the leading keys may end the program or show the cursor.
    ASSERT_TRUE(show_cursor_calls().empty());
    // The press helper reports the end of the program by throwing ProgramEnded.
    EXPECT_THROW(press(keys.back()), orv_test::ProgramEnded);
    // Exactly one call to show the cursor, with TRUE.
    EXPECT_EQ(show_cursor_calls(), std::vector<win32::BOOL>{win32::TRUE});
}

INSTANTIATE_TEST_SUITE_P(Keys, Ending,
                         ::testing::Values(EndingCase{"F10", {win32::VK_F10}},
                                           EndingCase{"EscTwice", {win32::VK_ESCAPE, win32::VK_ESCAPE}},
                                           EndingCase{"F1ThenEsc", {win32::VK_F1, win32::VK_ESCAPE}},
                                           EndingCase{"F10WithHelpShown", {win32::VK_F1, win32::VK_F10}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Together with the ending cases, this shows that Esc ends the program only while the help is
// visible. F9 hides the help, so this Esc shows it again instead of ending.
TEST_F(ViewerTest, EscAfterF9ShowsTheHelpAgainInsteadOfEnding) {
    press(win32::VK_F1);
    press(win32::VK_F9);
    EXPECT_NO_THROW(press(win32::VK_ESCAPE));
    EXPECT_TRUE(f().Picture2.Visible());
}

// The help picture is centred on the 1024 by 768 form: (1024 - 650) / 2 = 187 across and (768 -
// 290) / 2 = 239 down.
TEST_F(ViewerTest, HelpPictureIsCentredAt650By290AndF9OnlyHidesIt) {
    ASSERT_EQ(f().ScaleWidth(), 1024);
    ASSERT_EQ(f().ScaleHeight(), 768);
    press(win32::VK_F1);
    EXPECT_TRUE(f().Picture2.Visible());
    EXPECT_EQ(f().Picture2.Left(), 187);
    EXPECT_EQ(f().Picture2.Top(), 239);
    EXPECT_EQ(f().Picture2.Width(), 650);
    EXPECT_EQ(f().Picture2.Height(), 290);

    // Shown again where it is; F9 keeps the place, F9 again changes nothing.
    f().Picture2.set_Left(3);
    // Even after its left edge was moved to 3, F1 puts the picture back at 187: each F1 recentres
    // it.
    press(win32::VK_F1);
    EXPECT_EQ(f().Picture2.Left(), 187);
    // The second F9 hits an already hidden picture, and must leave it hidden and in place.
    for (int i = 0; i < 2; ++i) {
        press(win32::VK_F9);
        EXPECT_FALSE(f().Picture2.Visible());
        EXPECT_EQ(f().Picture2.Left(), 187);
        EXPECT_EQ(f().Picture2.Top(), 239);
    }
    // None of the help keys drew anything.
    EXPECT_EQ(recgl::redraw_trace(), "");
}

// ---- Field of view and scale sequences ----

TEST_F(ViewerTest, PageDownWidensBy3UpTo120AndStillRedrawsThere) {
    // Steps of 3 from 100 go up to 118. The next step would reach 121 and is clamped to 120, and
    // later presses stay at 120 but still draw in full.
    const std::int32_t expected[] = {103, 106, 109, 112, 115, 118, 120, 120, 120};
    for (std::int32_t want : expected) {
        // Clears the record, so each press's trace is checked on its own.
        recgl::clear();
        press(win32::VK_NEXT);
        EXPECT_EQ(f().field_of_view, want);
        EXPECT_EQ(recgl::redraw_trace(), full_redraw);
    }
}

TEST_F(ViewerTest, PageUpNarrowsBy3DownTo60) {
    // Thirteen steps of 3 from 100 reach 61. The fourteenth would reach 58 and is clamped to 60.
    // The fifteenth stays at 60 and still draws in full.
    for (int press_no = 1; press_no <= 13; ++press_no) press(win32::VK_PRIOR);
    EXPECT_EQ(f().field_of_view, 61);
    press(win32::VK_PRIOR);
    EXPECT_EQ(f().field_of_view, 60);
    recgl::clear();
    press(win32::VK_PRIOR);
    EXPECT_EQ(f().field_of_view, 60);
    EXPECT_EQ(recgl::redraw_trace(), full_redraw);
}

// One run of a scale key: the keys pressed first, then one key pressed a given number of times,
// and the exact float expected at the end.
struct ScaleRun {
    const char* name;
    std::vector<std::int16_t> setup;  // keys pressed first
    std::int16_t key;
    int presses;
    float after;  // sphere_scale after that many presses
};
void PrintTo(const ScaleRun& c, std::ostream* os) { *os << c.name; }

class ScaleSequence : public ViewerTest, public ::testing::WithParamInterface<ScaleRun> {};

// The expected values follow single-precision products of 1.1 per Home and 0.9 per End. For
// example, 0.6 becomes 0.66000003 and then 0.72600001. The product that would pass a limit is
// clamped to it: from the maximum, one End gives 8.999991.
TEST_P(ScaleSequence, ReachesTheSinglePrecisionValue) {
    const ScaleRun& r = GetParam();
    // The setup keys run before quick exists, so only the counted presses fall within its scope.
    for (std::int16_t k : r.setup) press(k);
    NoDrawing quick;
    for (int i = 0; i < r.presses; ++i) press(r.key);
    // Hexfloat output shows the exact bits of both values when they differ.
    EXPECT_EQ(bits(f().sphere_scale), bits(r.after)) << std::hexfloat << f().sphere_scale << " want " << r.after;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScaleSequence,
    ::testing::Values(ScaleRun{"HomeOnce", {}, win32::VK_HOME, 1, 0.66000003f},
                      ScaleRun{"HomeTwice", {}, win32::VK_HOME, 2, 0.72600001f},
                      ScaleRun{"Home29", {}, win32::VK_HOME, 29, 9.5178566f},
                      ScaleRun{"Home30IsTheMaximum", {}, win32::VK_HOME, 30, std::bit_cast<float>(0x411FFFF6u)},
                      ScaleRun{"Home40StaysAtTheMaximum", {}, win32::VK_HOME, 40, max_scale},
                      ScaleRun{"EndOnce", {}, win32::VK_END, 1, 0.54000002f},
                      ScaleRun{"EndTwice", {}, win32::VK_END, 2, 0.48600003f},
                      ScaleRun{"End49", {}, win32::VK_END, 49, 0.0034358492f},
                      ScaleRun{"End50IsTheMinimum", {}, win32::VK_END, 50, std::bit_cast<float>(0x3B525EDDu)},
                      ScaleRun{"End60StaysAtTheMinimum", {}, win32::VK_END, 60, min_scale},
                      ScaleRun{"F2ThenEnd", {win32::VK_F2}, win32::VK_END, 1, min_scale},
                      ScaleRun{"F2ThenHome", {win32::VK_F2}, win32::VK_HOME, 1, 0.0035310001f},
                      ScaleRun{"HomeAtTheMaximumThenEnd", std::vector<std::int16_t>(31, win32::VK_HOME), win32::VK_END,
                               1, 8.999991416931152f}),
    [](const auto& info) { return std::string(info.param.name); });

// The limits the program clamps to, not this file's copies of them.
TEST_F(ViewerTest, LimitsAreTheSinglePrecisionValues) {
    // These patterns are the same ones the scale table expects at its limits, so the table is tied
    // to the limits the program actually clamps to.
    EXPECT_EQ(bits(Form1::min_sphere_scale), 0x3B525EDDu);
    EXPECT_EQ(bits(Form1::max_sphere_scale), 0x411FFFF6u);
    // The exact values the single-precision limits widen to; neither equals its short decimal.
    EXPECT_EQ(static_cast<double>(Form1::min_sphere_scale), 0.0032099999953061342);
    EXPECT_EQ(static_cast<double>(Form1::max_sphere_scale), 9.999990463256836);
}

// Each arrow adds or subtracts exactly 1 with no wrapping: 360 Right presses give 360, not 0, and
// 725 Up presses give -725. Then Down and Left step back by one each.
TEST_F(ViewerTest, ArrowsTurnByExactlyOneDegreeWithoutWrapping) {
    NoDrawing quick;
    for (int i = 0; i < 360; ++i) press(win32::VK_RIGHT);
    EXPECT_EQ(f().rotation_y, 360.0f);
    for (int i = 0; i < 725; ++i) press(win32::VK_UP);
    EXPECT_EQ(f().rotation_x, -725.0f);
    press(win32::VK_DOWN);
    press(win32::VK_LEFT);
    EXPECT_EQ(f().rotation_x, -724.0f);
    EXPECT_EQ(f().rotation_y, 359.0f);
}

// ---- Lighting presets ----

struct GlCall {
    // A recorded call: its name and its arguments, all widened to double.
    std::string name;
    std::vector<double> args;
};

// Keeps the recorded calls that set lighting or material state, in order, up to the first
// glMatrixMode. Anything after that belongs to the redraw and is ignored, even if its name
// matches.
std::vector<GlCall> lighting_calls() {
    static const char* const names[] = {"glEnable",        "glDisable",     "glLightfv",    "glMaterialfv",
                                        "glColorMaterial", "glPolygonMode", "glShadeModel", "glBlendFunc",
                                        "glHint",          "glLineWidth"};
    std::vector<GlCall> out;
    for (const recgl::Call& c : recgl::calls()) {
        // Only the preset's own state, before otoc starts drawing.
        if (c.name == "glMatrixMode") break;
        // The name must equal one of the ten names exactly.
        for (const char* n : names)
            if (c.name == n) out.push_back({c.name, c.args});
    }
    return out;
}

// Builders for expected records, in the same shape as the recorder's.
GlCall enable(GLenum cap) { return {"glEnable", {static_cast<double>(cap)}}; }
GlCall disable(GLenum cap) { return {"glDisable", {static_cast<double>(cap)}}; }
// Always aimed at GL_LIGHT0. The arguments are laid out as light, parameter name, then four
// components, which is the layout the context check reads back.
GlCall light(GLenum pname, float r, float g, float b, float a) {
    return {"glLightfv", {GL_LIGHT0, static_cast<double>(pname), r, g, b, a}};
}

// The three enables that open every coloured preset and F8.
const std::vector<GlCall> lights_on = {enable(GL_LIGHTING), enable(GL_LIGHT0), enable(GL_LIGHT1)};

// Takes the head by value and returns it with the tail appended after it.
std::vector<GlCall> preset(std::vector<GlCall> head, std::vector<GlCall> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A lighting key and the exact calls it must make, in order.
struct PresetCase {
    const char* name;
    std::int16_t code;
    std::vector<GlCall> calls;
};
void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.name; }

// F6 alone uses alpha 5, and F8 adds material, texture, blending and line state after its vectors.
// F3 disables before it writes opaque black.
const PresetCase presets[] = {
    {"F4Green", win32::VK_F4,
     preset(lights_on,
            {light(GL_AMBIENT, 0, 11, 0, 0), light(GL_DIFFUSE, 0, 100, 0, 0), light(GL_SPECULAR, 0, 0, 0, 0)})},
    {"F5Red", win32::VK_F5,
     preset(lights_on,
            {light(GL_AMBIENT, 11, 0, 0, 0), light(GL_DIFFUSE, 100, 0, 0, 0), light(GL_SPECULAR, 0, 0, 0, 0)})},
    {"F6BlueWithAlpha5Throughout", win32::VK_F6,
     preset(lights_on,
            {light(GL_AMBIENT, 0, 0, 25, 5), light(GL_DIFFUSE, 0, 0, 100, 5), light(GL_SPECULAR, 0, 0, 0, 5)})},
    // Blue 0 keeps the yellow yellow; the alphas are opaque.
    {"F7Yellow", win32::VK_F7,
     preset(lights_on, {light(GL_AMBIENT, 55, 255, 0, 1), light(GL_DIFFUSE, 1000, 1000, 0, 1),
                        light(GL_SPECULAR, 1000, 1000, 0, 1)})},
    {"F8LessLight", win32::VK_F8,
     preset(lights_on, {light(GL_AMBIENT, 0, 0, 0, 1),
                        light(GL_DIFFUSE, 0, 0, 0, 1),
                        light(GL_SPECULAR, 0.8f, 0, 0, 1),
                        {"glMaterialfv", {GL_FRONT, GL_AMBIENT, 2, 3, 0, 1}},
                        enable(GL_COLOR_MATERIAL),
                        {"glColorMaterial", {GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE}},
                        {"glMaterialfv", {GL_FRONT, GL_SHININESS, 128}},
                        enable(GL_TEXTURE_2D),
                        {"glPolygonMode", {GL_FRONT, GL_FILL}},
                        {"glShadeModel", {GL_FLAT}},
                        enable(GL_NORMALIZE),
                        enable(GL_LINE_SMOOTH),
                        enable(GL_BLEND),
                        {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
                        {"glHint", {GL_LINE_SMOOTH_HINT, GL_DONT_CARE}},
                        {"glLineWidth", {0.5}}})},
    {"F3Off",
     win32::VK_F3,
     {disable(GL_LIGHTING), disable(GL_LIGHT0), disable(GL_LIGHT1), light(GL_AMBIENT, 0, 0, 0, 1),
      light(GL_DIFFUSE, 0, 0, 0, 1), light(GL_SPECULAR, 0, 0, 0, 1)}},
};

// Each preset is run once as its own test.
class Preset : public ViewerTest, public ::testing::WithParamInterface<PresetCase> {};

// F6 goes first because its alpha is 5. A preset that left any component unset would show that 5
// in its own vectors.
TEST_P(Preset, PassesTheVectorsInOrderThenRedraws) {
    const PresetCase& p = GetParam();
    // A preset before it must not leak into its vectors.
    press(win32::VK_F6);
    // Clears the record, so only the tested key's calls are compared.
    recgl::clear();
    press(p.code);
    const std::vector<GlCall> got = lighting_calls();
    // Checked first, so the loop never indexes past the shorter list.
    ASSERT_EQ(got.size(), p.calls.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, p.calls[i].name) << "call " << i;
        EXPECT_EQ(got[i].args, p.calls[i].args) << "call " << i << " " << got[i].name;
    }
    EXPECT_EQ(recgl::redraw_trace(), relight);
}

// The same vectors are what real Mesa holds afterwards.
TEST_P(Preset, LeavesTheLightInTheContext) {
    const PresetCase& p = GetParam();
    press(p.code);
    for (const GlCall& c : p.calls) {
        if (c.name != "glLightfv") continue;
        // Filled with -1, so a component the query never writes cannot pass as zero.
        GLfloat v[4] = {-1, -1, -1, -1};
        glGetLightfv(GL_LIGHT0, static_cast<GLenum>(c.args[1]), v);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], static_cast<float>(c.args[2 + i])) << "pname " << c.args[1];
    }
    // F3 is the only preset that leaves lighting and both lights off.
    const bool on = p.code != win32::VK_F3;
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), on ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_LIGHT0), on ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_LIGHT1), on ? GL_TRUE : GL_FALSE);
}

INSTANTIATE_TEST_SUITE_P(Keys, Preset, ::testing::ValuesIn(presets),
                         [](const auto& info) { return std::string(info.param.name); });

// Queries the real context for each piece of state F8 sets beyond its light vectors.
void expect_f8_state() {
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint v = 0;
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &v);
    EXPECT_EQ(v, GL_FRONT_AND_BACK);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &v);
    EXPECT_EQ(v, GL_AMBIENT_AND_DIFFUSE);
    glGetIntegerv(GL_BLEND_SRC, &v);
    EXPECT_EQ(v, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &v);
    EXPECT_EQ(v, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_SHADE_MODEL, &v);
    EXPECT_EQ(v, GL_FLAT);
    glGetIntegerv(GL_LINE_SMOOTH_HINT, &v);
    EXPECT_EQ(v, GL_DONT_CARE);
    GLfloat shininess = 0, width = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 128);
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 0.5f);
}

// Nothing undoes F8's further state: not F3, not the coloured presets after it.
TEST_F(ViewerTest, F8StateSurvivesF3AndTheColourPresets) {
    // Checks F8's state right after F8, then again after F3 and after each coloured preset.
    press(win32::VK_F8);
    expect_f8_state();
    press(win32::VK_F3);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    expect_f8_state();
    for (std::int16_t k : {win32::VK_F4, win32::VK_F5, win32::VK_F6, win32::VK_F7}) {
        press(k);
        expect_f8_state();
    }
    press(win32::VK_F3);  // leave the context as the other tests expect to find it
}

// ---- What the presets look like ----

struct Mean {
    // A mean colour in 0 to 255 per channel. Brightness is the plain average of the three
    // channels.
    double r = 0, g = 0, b = 0;
    double brightness() const { return (r + g + b) / 3; }
};

// The mean colour of the frame just presented, as the X server shows it.
Mean frame_mean() {
    // glFinish and XSync make sure the frame has reached the X server before the window is
    // grabbed.
    glFinish();
    XSync(glXGetCurrentDisplay(), False);
    // Grabs the drawing area's window, not the whole form.
    const xharness::Image image = xharness::grab_window(test_display(), static_cast<Window>(form1().Picture1.hWnd()));
    EXPECT_FALSE(image.empty());
    Mean m;
    // Each pixel holds red in bits 16 to 23, green in bits 8 to 15 and blue in bits 0 to 7.
    for (std::uint32_t p : image.pixels) {
        m.r += (p >> 16) & 0xFF;
        m.g += (p >> 8) & 0xFF;
        m.b += p & 0xFF;
    }
    // Dividing by 1 for an empty image avoids a zero divisor. The check above has already failed
    // in that case.
    const double n = image.empty() ? 1.0 : static_cast<double>(image.pixels.size());
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
}

// The help picture promises green, red, blue and yellow, and less light for F8; F3 shows the true colours.
// Each preset is looked at before and after F8's further state (colour material changes what it lights).
TEST_F(ViewerTest, PresetsLookAsTheHelpPicturePromises) {
    // The second pass starts after the first pass's F8, so every preset is also judged with colour
    // material on.
    for (bool after_f8 : {false, true}) {
        SCOPED_TRACE(after_f8 ? "after F8" : "before F8");
        // F3 gives the baseline of true colours that the dimming is measured against.
        press(win32::VK_F3);
        const Mean plain = frame_mean();
        // Stops the pass if nothing is drawn, since every ratio below would be meaningless.
        ASSERT_GT(plain.brightness(), 20) << "the panorama should be on screen";

        press(win32::VK_F4);
        const Mean green = frame_mean();
        // A colour wins only if its channel is more than one and a half times each of the other
        // two.
        EXPECT_GT(green.g, 1.5 * green.r);
        EXPECT_GT(green.g, 1.5 * green.b);

        press(win32::VK_F5);
        const Mean red = frame_mean();
        EXPECT_GT(red.r, 1.5 * red.g);
        EXPECT_GT(red.r, 1.5 * red.b);

        press(win32::VK_F6);
        const Mean blue = frame_mean();
        EXPECT_GT(blue.b, 1.5 * blue.r);
        EXPECT_GT(blue.b, 1.5 * blue.g);

        press(win32::VK_F7);
        const Mean yellow = frame_mean();
        // Yellow needs both red and green above one and a half times blue.
        EXPECT_GT(yellow.r, 1.5 * yellow.b);
        EXPECT_GT(yellow.g, 1.5 * yellow.b);

        press(win32::VK_F8);
        const Mean dim = frame_mean();
        // F8 must dim the picture to between 5 and 60 percent of the baseline brightness.
        EXPECT_LT(dim.brightness(), 0.6 * plain.brightness());
        EXPECT_GT(dim.brightness(), 0.05 * plain.brightness()) << "less light, not none";
        // A grey dimming: the channels keep their order and rough proportions.
        EXPECT_NEAR(dim.r / dim.brightness(), plain.r / plain.brightness(), 0.25);
        EXPECT_NEAR(dim.b / dim.brightness(), plain.b / plain.brightness(), 0.25);
    }
    // Leaves lighting off, as the other tests expect to find it.
    press(win32::VK_F3);
}

}  // namespace
}  // namespace input_test
