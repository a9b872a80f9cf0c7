// Mouse look and wheel zoom.
#include "toolkit/errors.h"
#include "toolkit/text.h"
#include "viewer/Fare.h"
#include "viewer/Form1.h"

namespace {

// One eighth of a degree per pixel of cursor travel.
constexpr double pixels_per_degree = 8;
// Columns 0..4 and W-4..W-1 (rows likewise) send the cursor back to the centre.
constexpr double edge_band = 5;

constexpr std::int32_t wheel_step = 4;

}  // namespace

void Form1::opengl_hareket(std::int32_t& X, std::int32_t& Y) {
    rotation_y = static_cast<float>(rotation_y + (static_cast<double>(X) - last_mouse_x) / pixels_per_degree);
    rotation_x = static_cast<float>(rotation_x + (static_cast<double>(Y) - last_mouse_y) / pixels_per_degree);

    // The form covers the screen from its corner, so its client pixels are screen pixels and the centre
    // of the form is the centre of the screen.
    const auto recentre = [this, &X, &Y] {
        std::int32_t Cx = toolkit::CLng(static_cast<double>(ScaleWidth()) / 2);
        std::int32_t Cy = toolkit::CLng(static_cast<double>(ScaleHeight()) / 2);
        Fare::move_cursor_to(Cx, Cy);
        X = Cx;
        Y = Cy;
    };
    if (X < edge_band || X > static_cast<double>(ScaleWidth()) - edge_band) recentre();
    if (Y < edge_band || Y > static_cast<double>(ScaleHeight()) - edge_band) recentre();

    last_mouse_x = static_cast<float>(X);
    last_mouse_y = static_cast<float>(Y);
    list_redraw();
    Fare::read_cursor_pos();
}

void Form1::scroll_move(std::int32_t& wParam) {
    // The wheel delta sits in the high word, so the sign of the whole value is the delta's: negative is a
    // turn towards the user, which widens the view.
    if (wParam < 0) {
        step_field_of_view(field_of_view + wheel_step);
    } else {
        step_field_of_view(field_of_view - wheel_step);
    }
    full_redraw();
}

// The position the event carries is not used: the look works on the screen cursor read at the end of the
// previous step.
void Form1::picture_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) {
    toolkit::skip_failed([this] { opengl_hareket(Fare::cursor_point.x, Fare::cursor_point.y); },
                         [this] { tour_tick = 0; });
}
