// Labels: text drawn on their container.
#include "tests/toolkit/forms_fixture.h"

namespace forms_test {
namespace {

// The label on the form sits on a white ground and the label on the picture sits on a black one.
// Each is checked for ink within its own measured size, for a ground that matches its container,
// and for no ink just past its right edge.
TEST(Labels, DrawTheirTextTransparentlyOnTheirContainer) {
    std::vector<std::string> log;
    FormDesign fd = design("forms test labels", 0, ScaleMode::Twips, 6000, 3000);
    LogForm form("F", fd, log);
    PictureBox picture(form, box(0, 1500, 6000, 1500, 0));
    LabelDesign on_form;
    on_form.caption = "Ekran Koruyucu";
    on_form.left = 300;
    on_form.top = 150;
    on_form.fore_color = 0x00000000;
    on_form.font.points = 14.25;
    Label form_label(form, on_form);
    // The copy keeps left 300 and top 150 twips. At 15 twips a pixel that is x 20 and y 10 in each
    // container's own window, which is where both grabs below start.
    LabelDesign on_picture = on_form;
    on_picture.caption = "Orvelanto";
    on_picture.fore_color = 0x00FFFFFF;
    on_picture.font.bold = true;
    Label picture_label(picture, on_picture);
    form.Show();
    // Auto-sized to the text, in the container's scale.
    EXPECT_GT(form_label.Width(), 15 * 40);
    // 15 * 40 and 15 * 8 are 40 and 8 pixels written in twips, so the caption must have made the
    // label larger than a bare box.
    EXPECT_GT(form_label.Height(), 15 * 8);
    struct Box {
        Window window;
        int x, y, w, h;
        std::uint32_t back;
    };
    // Each grab covers the label's measured size converted from twips to pixels. The expected
    // ground is the container's: white for the form, black (back colour 0) for the picture.
    const Box boxes[] = {
        {static_cast<Window>(form.hWnd()), 20, 10, static_cast<int>(form_label.Width() / 15),
         static_cast<int>(form_label.Height() / 15), 0xFFFFFFu},
        {static_cast<Window>(picture.hWnd()), 20, 10, static_cast<int>(picture_label.Width() / 15),
         static_cast<int>(picture_label.Height() / 15), 0x000000u},
    };
    for (const Box& b : boxes) {
        xharness::Image img;
        int ink = 0;
        // The grab is retried until more than 20 pixels differ from the ground, so the checks
        // below run on drawn text.
        ASSERT_TRUE(pump_until([&] {
            img = xharness::grab(other_client(), b.window, b.x, b.y, b.w, b.h);
            ink = 0;
            for (std::uint32_t px : img.pixels) ink += px != b.back;
            return ink > 20;
        })) << "no text drawn";
        // Transparent: the ground around the glyphs is the container's.
        EXPECT_EQ(img.at(0, 0), b.back);
        // This strip starts two pixels past the measured right edge. Any non-ground pixel there
        // means the text overflows the auto-sized width.
        const xharness::Image right = xharness::grab(other_client(), b.window, b.x + b.w + 2, b.y, 20, b.h);
        for (std::uint32_t px : right.pixels) ASSERT_EQ(px, b.back) << "ink beyond the label's measured width";
    }
    form.Unload();
}

}  // namespace
}  // namespace forms_test
