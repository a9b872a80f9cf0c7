// Mouse look and wheel zoom on the real viewer: the turn per pixel, the edge bands, the centre, the
// first move after start-up, the wheel's sign and clamps.
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "tests/viewer/viewer_fixture.h"
#include "toolkit/app.h"
#include "toolkit/errors.h"
#include "tools/xharness/xharness.h"
#include "viewer/Fare.h"

#include <X11/Xlib.h>

namespace input_test {
namespace {

std::vector<win32::POINT>& set_cursor_log = FakeCursor::moves;
win32::POINT& scripted_cursor = FakeCursor::at;

win32::BOOL failing_set_cursor(int, int) { throw toolkit::Error(toolkit::ERR_INVALID_CALL, "cursor gone"); }

// The pointer stays where it is: the step's calls are logged and the read gives a fixed point.
class MouseLook : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        cursor_.emplace(win32::POINT{700, 500});
    }
    void TearDown() override {
        cursor_.reset();
        ViewerTest::TearDown();
    }
    void step(std::int32_t x, std::int32_t y) {
        Fare::cursor_point = {x, y};
        f().picture_MouseMove(0, 0, 0, 0);
    }
    std::optional<FakeCursor> cursor_;
};

TEST_F(MouseLook, EightPixelsMakeOneDegree) {
    f().last_mouse_x = 100;
    f().last_mouse_y = 300;
    f().tour_tick = 77;
    step(108, 284);
    EXPECT_EQ(f().rotation_y, 1.0f);
    EXPECT_EQ(f().rotation_x, -2.0f);
    EXPECT_EQ(f().last_mouse_x, 108.0f);
    EXPECT_EQ(f().last_mouse_y, 284.0f);
    EXPECT_EQ(f().tour_tick, 0);
    EXPECT_TRUE(set_cursor_log.empty());
    EXPECT_EQ(recgl::redraw_trace(), recgl::list_redraw);
    // The position for the next step is the one read at the end of this one.
    EXPECT_EQ(Fare::cursor_point.x, 700);
    EXPECT_EQ(Fare::cursor_point.y, 500);
}

TEST_F(MouseLook, NoTravelStillRedrawsReadsAndRestartsTheTour) {
    f().rotation_x = 12.5f;
    f().rotation_y = -3;
    f().last_mouse_x = 400;
    f().last_mouse_y = 300;
    f().tour_tick = 3000;
    step(400, 300);
    EXPECT_EQ(f().rotation_x, 12.5f);
    EXPECT_EQ(f().rotation_y, -3.0f);
    EXPECT_EQ(recgl::redraw_trace(), recgl::list_redraw);
    EXPECT_EQ(Fare::cursor_point.x, 700);
    EXPECT_EQ(f().tour_tick, 0);
}

TEST_F(MouseLook, TheViewFollowsOneMoveLate) {
    f().last_mouse_x = 100;
    f().last_mouse_y = 100;
    scripted_cursor = {180, 100};
    step(100, 100);  // the mouse has just moved to 180, but this step still sees 100
    EXPECT_EQ(f().rotation_y, 0.0f);
    f().picture_MouseMove(0, 0, 0, 0);  // the next move turns by what the previous one read
    EXPECT_EQ(f().rotation_y, 10.0f);
}

struct Band {
    const char* name;
    std::int32_t x, y;
    bool recentres;
};
void PrintTo(const Band& c, std::ostream* os) { *os << c.name; }

// A 1024 x 768 form: columns 0..4 and 1020..1023, rows 0..4 and 764..767.
const Band bands[] = {
    {"X4", 4, 300, true},       {"X5", 5, 300, false},        {"X1019", 1019, 300, false},
    {"X1020", 1020, 300, true}, {"XNegative", -1, 300, true}, {"XOffScreen", 5000, 300, true},
    {"Y4", 500, 4, true},       {"Y5", 500, 5, false},        {"Y763", 500, 763, false},
    {"Y764", 500, 764, true},   {"Corner", 0, 0, true},       {"BothFar", 1023, 767, true},
};

class EdgeBand : public MouseLook, public ::testing::WithParamInterface<Band> {};

TEST_P(EdgeBand, RecentresOnlyInTheBand) {
    const Band& b = GetParam();
    ASSERT_EQ(f().ScaleWidth(), 1024);
    ASSERT_EQ(f().ScaleHeight(), 768);
    f().last_mouse_x = 500;
    f().last_mouse_y = 300;
    std::int32_t X = b.x, Y = b.y;
    f().opengl_hareket(X, Y);

    // The turn comes from the position given, before any recentring.
    EXPECT_EQ(f().rotation_y, static_cast<float>((b.x - 500) / 8.0));
    EXPECT_EQ(f().rotation_x, static_cast<float>((b.y - 300) / 8.0));
    if (b.recentres) {
        ASSERT_EQ(set_cursor_log.size(), 1u) << "one move to the centre, never two";
        EXPECT_EQ(set_cursor_log[0].x, 512);
        EXPECT_EQ(set_cursor_log[0].y, 384);
        EXPECT_EQ(X, 512);
        EXPECT_EQ(Y, 384);
        EXPECT_EQ(f().last_mouse_x, 512.0f);
        EXPECT_EQ(f().last_mouse_y, 384.0f);
    } else {
        EXPECT_TRUE(set_cursor_log.empty());
        EXPECT_EQ(X, b.x);
        EXPECT_EQ(Y, b.y);
        EXPECT_EQ(f().last_mouse_x, static_cast<float>(b.x));
        EXPECT_EQ(f().last_mouse_y, static_cast<float>(b.y));
    }
    EXPECT_EQ(recgl::redraw_trace(), recgl::list_redraw);
}

INSTANTIATE_TEST_SUITE_P(Mouse, EdgeBand, ::testing::ValuesIn(bands),
                         [](const auto& info) { return std::string(info.param.name); });

// The centre is half the form's size, a half going to the even neighbour.
TEST_F(MouseLook, CentreRoundsHalvesToEven) {
    const float tx = toolkit::Screen.TwipsPerPixelX(), ty = toolkit::Screen.TwipsPerPixelY();
    for (const auto& [width, centre] : {std::pair{1365, 682}, std::pair{1367, 684}, std::pair{1366, 683}}) {
        SCOPED_TRACE(width);
        f().Move(0, 0, width * tx, 767 * ty);
        ASSERT_TRUE(pump_until([&] { return f().ScaleWidth() == width && f().ScaleHeight() == 767; }));
        set_cursor_log.clear();
        std::int32_t X = 2, Y = 2;
        f().opengl_hareket(X, Y);
        ASSERT_EQ(set_cursor_log.size(), 1u);
        EXPECT_EQ(set_cursor_log[0].x, centre);
        EXPECT_EQ(set_cursor_log[0].y, 384);  // 383.5
        EXPECT_EQ(X, centre);
        EXPECT_EQ(Y, 384);
    }
    f().Move(0, 0, toolkit::Screen.Width(), toolkit::Screen.Height());
    ASSERT_TRUE(pump_until([&] { return f().ScaleWidth() == 1024 && f().ScaleHeight() == 768; }));
}

// A step that fails is abandoned where it failed; the handler still restarts the tour.
TEST_F(MouseLook, AFailedStepIsSkippedAndTheTourStillRestarts) {
    platform::ScopedOverride failing(&platform::Backend::SetCursorPos, &failing_set_cursor);
    f().last_mouse_x = 80;
    f().last_mouse_y = 300;
    f().tour_tick = 500;
    EXPECT_NO_THROW(step(0, 300));
    EXPECT_EQ(f().rotation_y, -10.0f) << "the turn came before the failure";
    EXPECT_EQ(f().last_mouse_x, 80.0f) << "nothing after the failure ran";
    EXPECT_EQ(recgl::redraw_trace(), "");
    EXPECT_EQ(f().tour_tick, 0);
}

// With the real pointer: the first move after start-up finds (0, 0) everywhere, so it turns nothing and
// puts the cursor in the middle of the screen.
TEST_F(ViewerTest, FirstMoveAfterStartUpCentresTheCursorWithoutTurning) {
    Fare::cursor_point = {0, 0};
    f().last_mouse_x = 0;
    f().last_mouse_y = 0;
    f().picture_MouseMove(0, 0, 0, 0);
    EXPECT_EQ(f().rotation_x, 0.0f);
    EXPECT_EQ(f().rotation_y, 0.0f);
    EXPECT_EQ(f().last_mouse_x, 512.0f);
    EXPECT_EQ(f().last_mouse_y, 384.0f);
    EXPECT_EQ(Fare::cursor_point.x, 512);
    EXPECT_EQ(Fare::cursor_point.y, 384);

    Window root, child;
    int rx = -1, ry = -1, wx, wy;
    unsigned mask;
    XQueryPointer(test_display(), DefaultRootWindow(test_display()), &root, &child, &rx, &ry, &wx, &wy, &mask);
    EXPECT_EQ(rx, 512);
    EXPECT_EQ(ry, 384);
}

// ---- Wheel ----

struct WheelRun {
    const char* name;
    std::int32_t from;
    std::int32_t wParam;
    int turns;
    std::int32_t to;
};
void PrintTo(const WheelRun& c, std::ostream* os) { *os << c.name; }

constexpr std::int32_t towards_user = win32::MAKELONG(0, static_cast<win32::WORD>(-120));
constexpr std::int32_t away_from_user = win32::MAKELONG(0, 120);

const WheelRun wheel_runs[] = {
    {"TowardsUserFiveTimesReaches120", 100, towards_user, 5, 120},
    {"TowardsUserSixTimesStaysAt120", 100, towards_user, 6, 120},
    {"AwayTenTimesReaches60", 100, away_from_user, 10, 60},
    {"AwayElevenTimesStaysAt60", 100, away_from_user, 11, 60},
    {"From118TowardsUserClampsTo120", 118, towards_user, 1, 120},
    {"From62AwayClampsTo60", 62, away_from_user, 1, 60},
    {"ZeroNarrows", 100, 0, 1, 96},
    {"NegativeDeltaWithFlagsWidens", 100, win32::MAKELONG(0xFFFF, static_cast<win32::WORD>(-120)), 1, 104},
    {"PositiveDeltaWithFlagsNarrows", 100, win32::MAKELONG(win32::MK_CONTROL | win32::MK_SHIFT, 120), 1, 96},
    {"SeveralNotchesAreOneStep", 100, win32::MAKELONG(0, static_cast<win32::WORD>(-360)), 1, 104},
    {"SmallestNegative", 100, -1, 1, 104},
};

class Wheel : public ViewerTest, public ::testing::WithParamInterface<WheelRun> {};

TEST_P(Wheel, StepsBy4WithinTheLimitsAndAlwaysRedraws) {
    const WheelRun& w = GetParam();
    f().field_of_view = w.from;
    for (int i = 0; i < w.turns; ++i) {
        recgl::clear();
        std::int32_t wParam = w.wParam;
        f().scroll_move(wParam);
        EXPECT_EQ(wParam, w.wParam) << "wParam is only read";
        EXPECT_EQ(recgl::redraw_trace(), recgl::full_redraw);
    }
    EXPECT_EQ(f().field_of_view, w.to);
}

INSTANTIATE_TEST_SUITE_P(Mouse, Wheel, ::testing::ValuesIn(wheel_runs),
                         [](const auto& info) { return std::string(info.param.name); });

// Real wheel buttons through the X server, the platform's translation and the drawing area's hook.
TEST_F(ViewerTest, RealWheelTowardsTheUserWidensAndAwayNarrows) {
    Display* d = test_display();
    xharness::move_pointer(d, 100, 100);  // over the drawing area, away from the notices

    f().field_of_view = 100;
    xharness::button_click(d, 5);  // towards the user
    EXPECT_TRUE(pump_until([&] { return f().field_of_view != 100; }));
    EXPECT_EQ(f().field_of_view, 104);

    xharness::button_click(d, 4);  // away from the user
    EXPECT_TRUE(pump_until([&] { return f().field_of_view != 104; }));
    EXPECT_EQ(f().field_of_view, 100);
}

}  // namespace
}  // namespace input_test
