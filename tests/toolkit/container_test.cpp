// Containers: the scale a control is placed in.
#include "tests/toolkit/forms_fixture.h"

namespace forms_test {
namespace {

TEST(PictureGeometry, ContainerScaleRoundsHalfToEven) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test geometry", 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureDesign outer = box(0, 0, 100, 100);
    outer.scale_mode = ScaleMode::Pixels;
    PictureBox parent(form, outer);
    PictureBox child(parent, box(0, 0, 20, 20));
    form.Load();
    parent.Move(0, 0, 200, 100);
    struct Case {
        float left, top;
        int x, y;
    };
    // The child's offset in the parent's window rounds half to even, so 377.5 gives 378 and 40.5
    // gives 40, but 376.5 gives 376 and 41.5 gives 42. Values that are not halves round to the
    // nearest, so 10.4 gives 10 and 10.6 gives 11.
    for (const Case& c : {Case{377.5f, 40.5f, 378, 40}, Case{376.5f, 41.5f, 376, 42}, Case{10.4f, 10.6f, 10, 11}}) {
        child.Move(c.left, c.top, 20, 20);
        // Left() keeps the unrounded value; only the window position is rounded.
        EXPECT_FLOAT_EQ(child.Left(), c.left);
        win32::RECT r;
        ASSERT_TRUE(win32::GetWindowRect(child.hWnd(), &r));
        win32::RECT p;
        ASSERT_TRUE(win32::GetWindowRect(parent.hWnd(), &p));
        EXPECT_EQ(r.left - p.left, c.x) << c.left;
        EXPECT_EQ(r.top - p.top, c.y) << c.top;
    }
    form.Unload();
}

}  // namespace
}  // namespace forms_test
