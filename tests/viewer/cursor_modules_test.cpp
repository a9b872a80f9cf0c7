// The cursor modules against the real pointer of the private X server.
#include "tests/viewer/viewer_fixture.h"
#include "tools/xharness/xharness.h"
#include "viewer/Fare.h"
#include "viewer/FareGosterGizle.h"
#include "viewer/FareOgren.h"

#include <X11/Xlib.h>

namespace input_test {
namespace {

// Reads where the server's pointer is, relative to the root window, so that the modules' own
// results can be checked against it.
std::pair<int, int> pointer() {
    Window root, child;
    int x = -1, y = -1, wx, wy;
    unsigned mask;
    XQueryPointer(test_display(), DefaultRootWindow(test_display()), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

TEST_F(ViewerTest, MoveCursorToMovesThePointerAndLeavesItsArgumentsAlone) {
    std::int32_t x = 321, y = 123;
    // The shared point is preset to {5, 6} so that the test can show that moving the pointer does
    // not write it.
    Fare::cursor_point = {5, 6};
    Fare::move_cursor_to(x, y);
    EXPECT_EQ(x, 321);
    EXPECT_EQ(y, 123);
    EXPECT_EQ(pointer(), (std::pair{321, 123}));
    EXPECT_EQ(Fare::cursor_point.x, 5);
    EXPECT_EQ(Fare::cursor_point.y, 6);
}

TEST_F(ViewerTest, CursorXAndYReadThePointerEachTimeIntoTheirOwnPoint) {
    Fare::cursor_point = {5, 6};
    xharness::move_pointer(test_display(), 300, 200);
    EXPECT_EQ(FareÖğren::cursor_x(), 300);
    // The pointer is moved between the two reads, so the second value can only come from a fresh
    // query.
    xharness::move_pointer(test_display(), 310, 210);
    EXPECT_EQ(FareÖğren::cursor_y(), 210) << "a second read, after the pointer moved";
    EXPECT_EQ(FareÖğren::probe_point.x, 310);
    EXPECT_EQ(FareÖğren::probe_point.y, 210);
    EXPECT_EQ(Fare::cursor_point.x, 5);
    EXPECT_EQ(Fare::cursor_point.y, 6);

    // Only this call writes the shared point; the reads above wrote probe_point instead.
    Fare::read_cursor_pos();
    EXPECT_EQ(Fare::cursor_point.x, 310);
    EXPECT_EQ(Fare::cursor_point.y, 210);
}

// Hides and shows do not pair up: two hides take two shows to bring the display count back.
TEST_F(ViewerTest, TwoHidesNeedTwoShows) {
    FareGösterGizle::hide_mouse_cursor();
    FareGösterGizle::hide_mouse_cursor();
    FareGösterGizle::show_mouse_cursor();
    FareGösterGizle::show_mouse_cursor();
    // Each call is recorded in order: the hides pass 0 and the shows pass -1.
    EXPECT_EQ(show_cursor_calls(), (std::vector<win32::BOOL>{0, 0, -1, -1}));
    const auto& n = show_cursor_counts();
    ASSERT_EQ(n.size(), 4u);
    // Each count is taken after its call, so if the first hide leaves c, the second leaves c-1,
    // the first show c again and the second show c+1.
    EXPECT_EQ(n[1], n[0] - 1);
    EXPECT_EQ(n[2], n[0]) << "one show after two hides leaves the count one below where it began";
    EXPECT_EQ(n[3], n[0] + 1);
}

}  // namespace
}  // namespace input_test
