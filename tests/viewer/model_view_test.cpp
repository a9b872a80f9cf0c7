// The model-view matrix that every redraw leaves in the context: the turn about x, then about y, then
// about z, then the scale. Looking up and then turning must keep the horizon level, which only that
// order gives.
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <functional>

#include "tests/viewer/viewer_fixture.h"
#include "viewer/Fare.h"

namespace input_test {
namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;  // [row][column]

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
    return m;
}

// A turn by `degrees` about one axis, counter-clockwise looking down the axis, as glRotatef makes it.
Mat3 turn(int axis, double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    switch (axis) {
        case 0: return Mat3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
        case 1: return Mat3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
        default: return Mat3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    }
}

// What the view state should give: Rx . Ry . Rz . S.
Mat3 expected_model_view(const Form1& f) {
    Mat3 m = multiply(multiply(turn(0, f.rotation_x), turn(1, f.rotation_y)), turn(2, f.rotation_z));
    for (auto& row : m)
        for (double& v : row) v *= f.sphere_scale;
    return m;
}

struct ModelViewCase {
    const char* name;
    float rotation_x, rotation_y, rotation_z;  // set before the action
    std::function<void(Form1&)> action;
};
void PrintTo(const ModelViewCase& c, std::ostream* os) { *os << c.name; }

void key(Form1& f, std::int16_t code) { f.key_isle(code); }

// Every path that sets the model-view matrix, from a view that looks 20 degrees down and 35 degrees
// round (large enough that a swapped order is far outside the tolerance).
const ModelViewCase model_view_cases[] = {
    {"Otoc", 20, 35, 0, [](Form1& f) { f.otoc(); }},
    {"OtocWithATurnAboutZ", 20, 35, 15, [](Form1& f) { f.otoc(); }},
    {"ListRedraw", 20, 35, 0, [](Form1& f) { f.list_redraw(); }},
    {"ListRedrawWithATurnAboutZ", 20, 35, 15, [](Form1& f) { f.list_redraw(); }},
    {"FullRedraw", 20, 35, 0, [](Form1& f) { f.full_redraw(); }},
    {"UpArrow", 20, 35, 0, [](Form1& f) { key(f, win32::VK_UP); }},
    {"RightArrow", 20, 35, 0, [](Form1& f) { key(f, win32::VK_RIGHT); }},
    {"HomeKey", 20, 35, 0, [](Form1& f) { key(f, win32::VK_HOME); }},
    {"LightingKey", 20, 35, 0, [](Form1& f) { key(f, win32::VK_F3); }},
    {"Wheel", 20, 35, 0,
     [](Form1& f) {
         std::int32_t wParam = 0;
         f.scroll_move(wParam);
     }},
    {"MouseLook", 20, 35, 0,
     [](Form1& f) {
         f.last_mouse_x = 400;
         f.last_mouse_y = 300;
         Fare::cursor_point = {480, 340};  // well inside the form: no recentring
         f.picture_MouseMove(0, 0, 0, 0);
     }},
    {"TourTurnAboutX", 20, 35, 0,
     [](Form1& f) {
         f.tour_tick = 700;
         f.Timer1_Timer();
     }},
    {"TourTurnAboutY", 20, 35, 0,
     [](Form1& f) {
         f.tour_tick = 400;
         f.Timer1_Timer();
     }},
};

class ModelView : public ViewerTest, public ::testing::WithParamInterface<ModelViewCase> {};

TEST_P(ModelView, IsTheTurnAboutXThenYThenZThenTheScale) {
    const ModelViewCase& c = GetParam();
    f().rotation_x = c.rotation_x;
    f().rotation_y = c.rotation_y;
    f().rotation_z = c.rotation_z;
    c.action(f());
    ASSERT_FALSE(recgl::calls_named("glScalef").empty()) << "the action did not set the model-view matrix";

    GLdouble gl[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, gl);
    const Mat3 want = expected_model_view(f());
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(gl[col * 4 + r], want[r][col], 1e-5) << "row " << r << " column " << col;
    for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(gl[i], 0.0) << "element " << i;
    EXPECT_EQ(gl[15], 1.0);

    // What the user sees: the world's up direction stays in the screen's vertical plane, so after looking
    // up or down and turning the horizon does not lean sideways.
    if (f().rotation_z == 0) {
        EXPECT_NEAR(gl[4 + 0], 0.0, 1e-6) << "the horizon leans";
    }
    f().rotation_z = 0;
}

INSTANTIATE_TEST_SUITE_P(Redraws, ModelView, ::testing::ValuesIn(model_view_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace input_test
