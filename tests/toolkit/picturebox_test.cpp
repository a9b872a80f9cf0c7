// Picture controls: drawing their picture, stacking, keys, mouse, their window procedure, a foreign
// parent.
#include "tests/toolkit/forms_fixture.h"

namespace forms_test {
namespace {

// ---- Picture controls and labels --------------------------------------------------------------------

struct PictureCase {
    const char* name;
    // A border moves the inner area in by one pixel on each side, and every expected coordinate
    // below shifts with it.
    bool border;
    friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
};

class PictureDrawing : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureDrawing, DrawsThePictureAtItsOwnSizeFromTheTopLeftClipped) {
    const bool border = GetParam().border;
    std::vector<std::string> log;
    LogForm form("F", design(std::string("forms test picture ") + GetParam().name, 0, ScaleMode::Pixels, 3000, 1500),
                 log);
    // Narrower than the 60-pixel picture, taller than its 20 rows; red.
    PictureDesign pd = box(10, 10, 40, 30, 0x000000FF, border);
    pd.picture = gradient(60, 20);
    PictureBox picture(form, pd);
    form.Show();
    const int o = border ? 1 : 0;
    xharness::Image img;
    // This waits until picture pixel (3, 2) appears at form pixel (13 + o, 12 + o), which shows
    // the picture is drawn from the inner top left.
    const bool drawn = pump_until([&] {
        img = xharness::grab(other_client(), static_cast<Window>(form.hWnd()), 0, 0, 200, 100);
        return !img.empty() && img.at(10 + o + 3, 10 + o + 2) == gradient_at(3, 2);
    });
    // A failed wait saves the last grab as a PNG so the wrong drawing can be inspected.
    if (!drawn) xharness::save_png(img, xharness::artifact_path(std::string("picture-") + GetParam().name + ".png"));
    ASSERT_TRUE(drawn);
    // The inner width is 38 pixels with a border and 40 without. Because the picture is 60 wide,
    // column inner_w - 1 is its last visible column.
    const int inner_w = 40 - 2 * o;
    EXPECT_EQ(img.at(10 + o, 10 + o), gradient_at(0, 0));
    EXPECT_EQ(img.at(10 + o + inner_w - 1, 10 + o + 19), gradient_at(inner_w - 1, 19));
    // Design colour 0x000000FF reads back as 0xFF0000 in the grab, so design colours and grabbed
    // pixels hold red and blue in opposite byte order.
    EXPECT_EQ(img.at(10 + o + 5, 10 + o + 20), 0xFF0000u) << "below the picture: the back colour";
    // The control covers columns 10 to 49, so x 51 is outside it, although the 60-pixel picture
    // would reach x 69 unclipped.
    EXPECT_EQ(img.at(51, 15), 0xFFFFFFu) << "the picture is clipped to the control";
    EXPECT_EQ(img.at(9, 9), 0xFFFFFFu);
    if (border) {
        // The corners (10, 10) and (49, 39), which are 10 + 40 - 1 and 10 + 30 - 1, are the black
        // border.
        EXPECT_EQ(img.at(10, 10), 0x000000u);
        EXPECT_EQ(img.at(49, 39), 0x000000u);
    }
    // ScaleWidth is the inner width in twips: 38 * 15 = 570 when bordered and 40 * 15 = 600 when
    // plain.
    EXPECT_FLOAT_EQ(picture.ScaleWidth(), static_cast<float>(inner_w) * 15);  // its own scale: twips
    form.Unload();
}

INSTANTIATE_TEST_SUITE_P(Table, PictureDrawing,
                         ::testing::Values(PictureCase{"plain", false}, PictureCase{"bordered", true}),
                         case_name<PictureCase>);

// The first box spans x 0 to 59 and the second spans x 30 to 89. At x 45 both overlap, so the
// colour there shows which box lies above, and x 80 belongs only to the second. The hidden box
// spans x 120 to 179.
TEST(PictureStacking, EarlierSiblingLiesAboveAndHiddenOnesDoNotShow) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test stacking", 0, ScaleMode::Pixels, 3000, 1500), log);
    const PictureDesign top = box(0, 0, 60, 60, 0x000000FF);
    const PictureDesign below = box(30, 0, 60, 60, 0x0000FF00);
    PictureDesign hidden = box(120, 0, 60, 60, 0x00FF0000);
    hidden.visible = false;
    PictureBox first(form, top);
    PictureBox second(form, below);
    PictureBox third(form, hidden);
    form.Show();
    xharness::Image img;
    ASSERT_TRUE(pump_until([&] {
        img = xharness::grab(other_client(), static_cast<Window>(form.hWnd()), 0, 0, 200, 100);
        return !img.empty() && img.at(80, 30) == 0x00FF00u;
    }));
    EXPECT_EQ(img.at(45, 30), 0xFF0000u) << "the first picture covers the overlap";
    EXPECT_EQ(img.at(130, 30), 0xFFFFFFu) << "a hidden picture shows nothing";
    // Making the box visible after Show must paint it, and the wait checks for its blue at x 130.
    third.set_Visible(true);
    ASSERT_TRUE(pump_until([&] {
        img = xharness::grab(other_client(), static_cast<Window>(form.hWnd()), 0, 0, 200, 100);
        return !img.empty() && img.at(130, 30) == 0x0000FFu;
    }));
    form.Unload();
}

// ---- Input ------------------------------------------------------------------------------------------

struct KeyInput {
    int16_t key;
    int16_t shift;
};

TEST(PictureKeys, KeyDownGetsVirtualKeyCodesAndTheShiftState) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test keys", 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureBox picture(form, box(0, 0, 100, 50));
    std::vector<KeyInput> keys;
    // KeyDown goes to the focused window, which is why the focus check below comes before any key
    // is sent.
    picture.KeyDown = [&](std::int16_t& code, std::int16_t shift) { keys.push_back({code, shift}); };
    form.Show();
    ASSERT_TRUE(pump_until([&] { return contains(log, "F Activate"); }));
    ASSERT_EQ(win32::GetFocus(), picture.hWnd()) << "Show gives the focus to the first control";
    struct Case {
        KeySym sym;
        unsigned modifier;
        int16_t key;
        int16_t shift;
    };
    // As these cases show, shift sets bit 1 and control sets bit 2. Letters report their uppercase
    // code even without shift, and non-character keys report virtual key codes, such as 39 for
    // Right, 121 for F10, 33 for Prior and 27 for Escape.
    const Case cases[] = {
        {XK_a, 0, 'A', 0},   {XK_a, XK_Shift_L, 'A', 1}, {XK_Right, XK_Control_L, 39, 2},
        {XK_F10, 0, 121, 0}, {XK_Prior, 0, 33, 0},       {XK_Escape, 0, 27, 0},
        {XK_7, 0, '7', 0},
    };
    for (const Case& c : cases) {
        keys.clear();
        ASSERT_TRUE(xharness::key_tap(other_client(), c.sym, c.modifier));
        // Other KeyDown entries, such as a modifier press, may be logged too. The wait therefore
        // searches every entry, and the checks read the last one.
        ASSERT_TRUE(pump_until([&] {
            for (const KeyInput& k : keys)
                if (k.key == c.key) return true;
            return false;
        })) << "key "
            << c.key;
        const KeyInput& got = keys.back();
        EXPECT_EQ(got.key, c.key);
        EXPECT_EQ(got.shift, c.shift) << "key " << c.key;
    }
    form.Unload();
}

struct MouseCase {
    const char* name;
    ScaleMode scale;
    // This is how many scale units one screen pixel is worth: 1 in pixels and 15 in twips.
    float per_pixel;
    friend void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }
};

class PictureMouse : public ::testing::TestWithParam<MouseCase> {};

TEST_P(PictureMouse, MouseMoveReportsThePlaceInItsOwnScale) {
    std::vector<std::string> log;
    LogForm form("F", design(std::string("forms test mouse ") + GetParam().name, 0, ScaleMode::Pixels, 3000, 1500),
                 log);
    PictureDesign pd = box(20, 10, 100, 50);
    pd.scale_mode = GetParam().scale;
    PictureBox picture(form, pd);
    float last_x = -1, last_y = -1;
    picture.MouseMove = [&](std::int16_t, std::int16_t, float x, float y) {
        last_x = x;
        last_y = y;
    };
    form.Show();
    ASSERT_TRUE(pump_until([&] { return xharness::is_viewable(other_client(), static_cast<Window>(picture.hWnd())); }));
    // Form pixel (45, 17) lies 25 and 7 pixels inside the picture at (20, 10). The expected report
    // is 25, 7 in pixels or 375, 105 in twips.
    xharness::move_pointer(other_client(), 20 + 25, 10 + 7);
    ASSERT_TRUE(pump_until([&] { return last_x == 25 * GetParam().per_pixel; })) << last_x;
    EXPECT_FLOAT_EQ(last_y, 7 * GetParam().per_pixel);
    form.Unload();
}

INSTANTIATE_TEST_SUITE_P(Table, PictureMouse,
                         ::testing::Values(MouseCase{"pixels", ScaleMode::Pixels, 1},
                                           MouseCase{"twips", ScaleMode::Twips, 15}),
                         case_name<MouseCase>);

// ---- Window procedures and foreign parents -------------------------------------------------------

win32::LONG g_saved_proc = 0;
int g_hook_paints = 0;

// The hook counts paints and passes every message to the saved procedure, so the picture draws
// only if that procedure is still reachable.
win32::LRESULT counting_hook(HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam) {
    if (msg == win32::WM_PAINT) ++g_hook_paints;
    return win32::CallWindowProcA(g_saved_proc, hwnd, msg, wParam, lParam);
}

TEST(PictureProcedure, SubclassedPictureStillPaintsThroughTheSavedProcedure) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test subclass", 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureDesign pd = box(0, 0, 100, 50, 0x0000FF00);
    pd.picture = gradient(30, 20);
    PictureBox picture(form, pd);
    // Load creates the windows without showing them, so the procedure is replaced before the first
    // paint.
    form.Load();
    const HWND hwnd = picture.hWnd();
    g_hook_paints = 0;
    g_saved_proc = win32::SetWindowLongA(hwnd, win32::GWL_WNDPROC, win32::ProcHandle(&counting_hook));
    // SetWindowLongA returns the previous procedure, which must be the picture's own one.
    ASSERT_EQ(g_saved_proc, win32::ProcHandle(&PictureBox::picture_proc));
    form.Show();
    xharness::Image img;
    ASSERT_TRUE(pump_until([&] {
        img = xharness::grab(other_client(), static_cast<Window>(hwnd), 0, 0, 100, 50);
        // The gradient fills the top-left 30 x 20 pixels, and the green back colour shows at (50,
        // 40) beyond it.
        return !img.empty() && img.at(5, 5) == gradient_at(5, 5) && img.at(50, 40) == 0x00FF00u;
    }));
    EXPECT_GT(g_hook_paints, 0);
    // The saved procedure is put back before Unload, so destruction goes through the picture's own
    // procedure.
    win32::SetWindowLongA(hwnd, win32::GWL_WNDPROC, g_saved_proc);
    form.Unload();
}

TEST(PictureProcedure, ReparentedIntoAnotherClientsWindowItKeepsPaintingItself) {
    std::vector<std::string> log;
    FormDesign fd = design("forms test preview", 0, ScaleMode::Twips, 2370, 2265);
    fd.show_in_taskbar = false;
    LogForm form("F", fd, log);
    PictureBox picture(form, box(0, 0, 1000, 1000, 0));
    LabelDesign ld;
    ld.caption = "Orvelanto";
    ld.left = 480;
    ld.fore_color = 0x00FFFFFF;
    ld.font.points = 14.25;
    Label label(picture, ld);

    Display* dpy = other_client();
    // The host is a 200 x 150 white window owned by the other client, outside this form's control.
    const Window host = unmanaged_window(dpy, 100, 100, 200, 150, 0xFFFFFF);

    form.Load();
    // Move takes twips, so 200 * 15 by 150 * 15 sizes the picture to the host's 200 x 150 pixels.
    picture.Move(0, 0, 200 * 15, 150 * 15);
    win32::SetParent(picture.hWnd(), static_cast<HWND>(host));
    xharness::Image img;
    int ink = 0;
    ASSERT_TRUE(pump_until([&] {
        img = xharness::grab(dpy, host, 0, 0, 200, 150);
        // A black (100, 140), below the caption, shows that the picture's back colour has filled
        // the host.
        if (img.empty() || img.at(100, 140) != 0) return false;
        ink = 0;
        // Ink is counted in rows 0 to 19 from column 32, which is the label's left of 480 twips
        // divided by 15.
        for (int y = 0; y < 20; ++y)
            for (int x = 32; x < 120; ++x) ink += img.at(x, y) != 0;
        return ink > 20;
    })) << "ink "
        << ink;
    // The picture draws inside the host while the form itself was only loaded and never shown.
    EXPECT_FALSE(form.Visible());
    // The host destroys its window, and the picture's window goes with it; unloading stays clean.
    XDestroyWindow(dpy, host);
    XSync(dpy, False);
    ASSERT_TRUE(pump_until([&] { return !win32::IsWindow(picture.hWnd()); }));
    form.Unload();
    // No Activate or other events appear, only load and teardown, even though the picture's window
    // was destroyed from outside.
    EXPECT_EQ(joined(log), "F Load; F Unload; F Terminate; ");
}

}  // namespace
}  // namespace forms_test
