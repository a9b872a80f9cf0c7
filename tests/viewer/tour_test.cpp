// The timed tour driven tick by tick, and the active-window watch.
#include <map>

#include "tests/viewer/viewer_fixture.h"
#include "viewer/GLdeklarace.h"

namespace input_test {
namespace {

using recgl::full_redraw;
using recgl::list_redraw;

class Tour : public ViewerTest {
protected:
    // One tick; returns what it drew.
    std::string tick() {
        recgl::clear();
        f().Timer1_Timer();
        return recgl::redraw_trace();
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) f().Timer1_Timer();
    }
    // Ticks until tour_tick reaches `until` (below the wrap; the counter after the tick), returning field_of_view after
    // each tick by its number.
    std::map<int, std::int32_t> run_to(int until) {
        std::map<int, std::int32_t> fov;
        while (f().tour_tick < until) {
            tick();
            fov[f().tour_tick] = f().field_of_view;
        }
        return fov;
    }
};

TEST_F(Tour, WaitsThenZoomsOutAndBackFrom100) {
    NoDrawing quick;
    for (int t = 1; t <= 249; ++t) {
        ASSERT_EQ(tick(), "") << "tick " << t;
        ASSERT_EQ(f().field_of_view, 100);
    }
    auto fov = run_to(300);
    EXPECT_EQ(fov[250], 101);
    EXPECT_EQ(fov[269], 120);
    EXPECT_EQ(fov[274], 120);
    EXPECT_EQ(fov[275], 119);
    EXPECT_EQ(fov[300], 94);
    EXPECT_EQ(f().rotation_x, 0.0f);
}

struct ZoomCase {
    std::int32_t from;
    std::int32_t after_274;
    std::int32_t after_300;
};
void PrintTo(const ZoomCase& c, std::ostream* os) { *os << "from " << c.from; }

class Zoom : public Tour, public ::testing::WithParamInterface<ZoomCase> {};

// From f the zoom ends at the smaller of f and 94.
TEST_P(Zoom, EndsAtTheSmallerOfTheStartAnd94) {
    const ZoomCase& z = GetParam();
    f().field_of_view = z.from;
    NoDrawing quick;
    auto fov = run_to(300);
    EXPECT_EQ(fov[274], z.after_274);
    EXPECT_EQ(fov[300], z.after_300);
    for (const auto& [t, v] : fov) {
        EXPECT_GE(v, 60) << "tick " << t;
        EXPECT_LE(v, 120) << "tick " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Tour, Zoom,
                         ::testing::Values(ZoomCase{100, 120, 94}, ZoomCase{60, 85, 60}, ZoomCase{94, 119, 94},
                                           ZoomCase{95, 120, 94}, ZoomCase{120, 120, 94}, ZoomCase{61, 86, 61}),
                         [](const auto& info) { return "From" + std::to_string(info.param.from); });

// At tick 275 both zoom rows act, each with its own full redraw: a zoom that began at 60 stands at 85
// after tick 274 and passes through 86.
TEST_F(Tour, SharedTick275RunsBothZoomRows) {
    f().field_of_view = 85;
    f().tour_tick = 274;
    NoDrawing quick;
    EXPECT_EQ(tick(), full_redraw + full_redraw);
    std::vector<double> angles;
    for (const recgl::Call& c : recgl::calls_named("gluPerspective")) angles.push_back(c.args[0]);
    EXPECT_EQ(angles, (std::vector<double>{86, 85}));  // one camera per full redraw
    EXPECT_EQ(f().field_of_view, 85);
}

// What each tick draws, over the whole first pass: the shared end ticks draw twice.
TEST_F(Tour, FirstPassRedrawsAndSums) {
    NoDrawing quick;
    std::map<int, std::string> drawn;
    int fulls = 0, lists = 0;
    for (int t = 1; t <= 3500; ++t) {
        const std::string d = tick();
        drawn[t] = d;
        for (std::size_t i = 0; i < d.size();) {
            if (d.compare(i, full_redraw.size(), full_redraw) == 0) {
                ++fulls;
                i += full_redraw.size();
            } else {
                ASSERT_EQ(d.compare(i, list_redraw.size(), list_redraw), 0) << "tick " << t << ": " << d;
                ++lists;
                i += list_redraw.size();
            }
        }
    }
    EXPECT_EQ(drawn[1], "");
    EXPECT_EQ(drawn[249], "");
    EXPECT_EQ(drawn[250], full_redraw);
    EXPECT_EQ(drawn[274], full_redraw);
    EXPECT_EQ(drawn[275], full_redraw + full_redraw);
    EXPECT_EQ(drawn[276], full_redraw);
    EXPECT_EQ(drawn[300], full_redraw + list_redraw);
    EXPECT_EQ(drawn[301], list_redraw);
    for (int shared : {600, 900, 1200, 1500, 1800, 2100, 2400, 2900})
        EXPECT_EQ(drawn[shared], list_redraw + list_redraw) << "tick " << shared;
    EXPECT_EQ(drawn[3500], list_redraw);
    EXPECT_EQ(fulls, 26 + 26);
    EXPECT_EQ(lists, 7 * 301 + 501 + 601);

    EXPECT_NEAR(f().rotation_y, 300.5973, 5e-5);
    EXPECT_NEAR(f().rotation_x, 49.8995, 5e-5);
    EXPECT_EQ(f().field_of_view, 94);

    // 3500 wraps to 300 in the same tick; the next is 301, where only the first turn acts.
    EXPECT_EQ(f().tour_tick, 300);
    const float y = f().rotation_y, x = f().rotation_x;
    EXPECT_EQ(tick(), list_redraw);
    EXPECT_EQ(f().tour_tick, 301);
    EXPECT_EQ(f().rotation_y, static_cast<float>(y - 0.2));
    EXPECT_EQ(f().rotation_x, x);
    EXPECT_EQ(f().field_of_view, 94);
}

// Tick 1200 belongs to two rows with the same change: the angle rises by 0.1 twice.
TEST_F(Tour, Tick1200TurnsTwice) {
    f().tour_tick = 1199;
    f().rotation_y = 10;
    NoDrawing quick;
    tick();
    EXPECT_EQ(f().rotation_y, static_cast<float>(static_cast<float>(10 + 0.1) + 0.1));
}

TEST_F(Tour, AKeyDuringTheTurnsStartsTheWaitAgainFromTheCurrentView) {
    NoDrawing quick;
    run_to(1000);
    const float x = f().rotation_x, y = f().rotation_y;
    std::int16_t unknown = 'Q';
    f().key_isle(unknown);
    EXPECT_EQ(f().tour_tick, 0);
    for (int t = 1; t <= 249; ++t) ASSERT_EQ(tick(), "");
    EXPECT_EQ(f().rotation_x, x);
    EXPECT_EQ(f().rotation_y, y);
    EXPECT_EQ(tick(), full_redraw);
    EXPECT_EQ(f().field_of_view, 95);
}

TEST_F(Tour, RotationsAreNeverWrapped) {
    NoDrawing quick;
    ticks(3500 + 2 * 3200);
    EXPECT_EQ(f().tour_tick, 300);
    EXPECT_NEAR(f().rotation_y, 300.6 + 2 * 300.8, 0.05);
    EXPECT_NEAR(f().rotation_x, 3 * 49.9, 0.05);
}

// ---- Active-window watch ----

using ActiveWindowWatch = Tour;

TEST_F(ActiveWindowWatch, LatchesTheFirstNonZeroWindow) {
    GLdeklarace::active_window_latch = 0;
    script_active_window({0, 0, 0, 7, 7, 7, 7});
    NoDrawing quick;
    for (int t = 0; t < 3; ++t) {
        EXPECT_NO_THROW(tick());
        EXPECT_EQ(GLdeklarace::active_window_latch, 0);
    }
    EXPECT_NO_THROW(tick());
    EXPECT_EQ(GLdeklarace::active_window_latch, 7);
    EXPECT_NO_THROW(tick());
    EXPECT_NO_THROW(tick());
    EXPECT_EQ(GLdeklarace::active_window_latch, 7);
    EXPECT_EQ(f().tour_tick, 6);
}

struct Switch {
    const char* name;
    win32::HWND now_active;
};
void PrintTo(const Switch& c, std::ostream* os) { *os << c.name; }

class WindowChange : public ActiveWindowWatch, public ::testing::WithParamInterface<Switch> {};

// Another window (or none of ours) ends the program at once, in the middle of the tick: no tour row runs
// and nothing is restored (the cursor stays hidden).
TEST_P(WindowChange, EndsAtOnceWithoutTheEndingSequence) {
    GLdeklarace::active_window_latch = 7;
    script_active_window({GetParam().now_active});
    f().tour_tick = 299;
    f().field_of_view = 100;
    recgl::clear();
    EXPECT_THROW(f().Timer1_Timer(), orv_test::ProgramEnded);
    EXPECT_EQ(f().tour_tick, 300);
    EXPECT_EQ(f().field_of_view, 100);
    EXPECT_EQ(f().rotation_y, 0.0f);
    EXPECT_EQ(recgl::redraw_trace(), "");
    EXPECT_TRUE(show_cursor_calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Tour, WindowChange, ::testing::Values(Switch{"AnotherWindow", 8}, Switch{"NoneOfOurs", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

win32::HWND focus_target = 0;
win32::HWND recording_set_focus(win32::HWND w) {
    focus_target = w;
    return 0;
}

TEST_F(Tour, EveryTickGivesTheDrawingAreaTheFocus) {
    platform::ScopedOverride focus(&platform::Backend::SetFocus, &recording_set_focus);
    for (int t = 0; t < 3; ++t) {
        focus_target = 0;
        tick();
        EXPECT_EQ(focus_target, f().Picture1.hWnd());
    }
}

}  // namespace
}  // namespace input_test
