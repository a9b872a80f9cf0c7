// Events of Form1's controls that reach the viewer through the toolkit: KeyDown and MouseMove of the six
// picture controls, sent to each control's own window, and the tick of the notice timer.
#include <algorithm>
#include <optional>

#include "tests/viewer/viewer_fixture.h"
#include "viewer/Fare.h"

namespace input_test {
namespace {

// ---- The six picture controls forward KeyDown and MouseMove ----------------------------------------

std::vector<win32::POINT>& cursor_moves = FakeCursor::moves;

struct PictureCase {
    const char* name;
    toolkit::PictureBox Form1::*control;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

const PictureCase pictures[] = {
    {"Picture1", &Form1::Picture1},
    {"Picture2", &Form1::Picture2},
    {"Foto_Orta_Mesaj", &Form1::Foto_Orta_Mesaj},
    {"Foto_Dusuk_Mesaj", &Form1::Foto_Dusuk_Mesaj},
    {"Foto_Buyuk", &Form1::Foto_Buyuk},
    {"Foto_Kucuk", &Form1::Foto_Kucuk},
};

// Messages go straight to the control's window, so neither the focus nor where the real pointer is
// decides which control gets them; the pointer the mouse look reads is scripted.
class PictureForwarding : public ViewerTest, public ::testing::WithParamInterface<PictureCase> {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        cursor_.emplace(win32::POINT{600, 500});
    }
    void TearDown() override {
        cursor_.reset();
        ViewerTest::TearDown();
    }
    std::optional<FakeCursor> cursor_;
    win32::HWND window() { return (f().*GetParam().control).hWnd(); }
};

TEST_P(PictureForwarding, KeyDownReachesKeyIsle) {
    ASSERT_NE(window(), 0u) << "the control has no window";
    f().tour_tick = 900;
    win32::SendMessageA(window(), win32::WM_KEYDOWN, win32::VK_RIGHT, 0);
    EXPECT_EQ(f().rotation_y, 1.0f);
    EXPECT_EQ(f().tour_tick, 0);
    EXPECT_EQ(recgl::redraw_trace(), recgl::list_redraw);

    win32::SendMessageA(window(), win32::WM_KEYDOWN, win32::VK_F1, 0);
    EXPECT_TRUE(f().Picture2.Visible());
}

TEST_P(PictureForwarding, MouseMoveTurnsTheViewWhereverTheEventSaysThePointerIs) {
    ASSERT_NE(window(), 0u) << "the control has no window";
    const struct { int x, y; } event_positions[] = {{0, 0}, {3, 3}, {300, 40}, {-20, 700}, {5000, 5000}};
    for (const auto& at : event_positions) {
        SCOPED_TRACE(::testing::Message() << "event at " << at.x << ", " << at.y);
        f().rotation_x = 0;
        f().rotation_y = 0;
        f().last_mouse_x = 400;
        f().last_mouse_y = 300;
        Fare::cursor_point = {480, 340};
        f().tour_tick = 900;
        recgl::clear();
        win32::SendMessageA(window(), win32::WM_MOUSEMOVE, 0,
                            win32::MAKELONG(static_cast<win32::WORD>(at.x), static_cast<win32::WORD>(at.y)));
        // The step works on the position read at the end of the previous one, not on the event's.
        EXPECT_EQ(f().rotation_y, 10.0f);
        EXPECT_EQ(f().rotation_x, 5.0f);
        EXPECT_EQ(f().last_mouse_x, 480.0f);
        EXPECT_EQ(f().last_mouse_y, 340.0f);
        EXPECT_EQ(Fare::cursor_point.x, 600);
        EXPECT_EQ(Fare::cursor_point.y, 500);
        EXPECT_EQ(f().tour_tick, 0);
        EXPECT_EQ(recgl::redraw_trace(), recgl::list_redraw);
        EXPECT_TRUE(cursor_moves.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureForwarding, ::testing::ValuesIn(pictures),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The notice timer's tick -----------------------------------------------------------------------

std::vector<win32::HWND> killed_on;
decltype(platform::Backend::KillTimer) real_kill = nullptr;
win32::BOOL logging_kill(win32::HWND hwnd, std::uintptr_t id) {
    killed_on.push_back(hwnd);
    return real_kill(hwnd, id);
}
std::vector<win32::HWND> focused;
decltype(platform::Backend::SetFocus) real_focus = nullptr;
win32::HWND logging_focus(win32::HWND hwnd) {
    focused.push_back(hwnd);
    return real_focus(hwnd);
}

// It hides both notices (also one that never showed), stops itself for good, leaves the tour timer
// running and gives the drawing area the focus.
TEST_F(ViewerTest, NoticeTimerTickHidesBothNoticesStopsItselfAndFocusesTheDrawingArea) {
    platform::ScopedOverride kill(&platform::Backend::KillTimer, &logging_kill);
    platform::ScopedOverride focus(&platform::Backend::SetFocus, &logging_focus);
    real_kill = kill.original();
    real_focus = focus.original();
    Form1& form = f();
    const struct { bool medium, low; } shown[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& s : shown) {
        SCOPED_TRACE(::testing::Message() << "medium " << s.medium << ", low " << s.low);
        form.Timer2.set_Enabled(true);
        form.Foto_Orta_Mesaj.set_Visible(s.medium);
        form.Foto_Dusuk_Mesaj.set_Visible(s.low);
        killed_on.clear();
        focused.clear();
        recgl::clear();

        form.Timer2_Timer();

        EXPECT_FALSE(form.Foto_Orta_Mesaj.Visible());
        EXPECT_FALSE(form.Foto_Dusuk_Mesaj.Visible());
        EXPECT_FALSE(form.Timer2.Enabled());
        EXPECT_EQ(std::count(killed_on.begin(), killed_on.end(), form.Picture1.hWnd()), 1)
            << "the notice timer (on the drawing area) is stopped";
        EXPECT_TRUE(form.Timer1.Enabled());
        EXPECT_EQ(std::count(killed_on.begin(), killed_on.end(), form.hWnd()), 0)
            << "the tour timer (on the form) keeps running";
        ASSERT_FALSE(focused.empty());
        EXPECT_EQ(focused.back(), form.Picture1.hWnd());
        EXPECT_EQ(recgl::redraw_trace(), "") << "the tick itself draws nothing";
    }
}

}  // namespace
}  // namespace input_test
