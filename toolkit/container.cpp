// What forms and picture controls share as containers: scales, their pictures' windows, their timers
// and labels.
#include "toolkit/app.h"
#include "toolkit/forms.h"
#include "toolkit/forms_internal.h"

namespace toolkit {

namespace {

// One axis: a value in the container's scale to pixels and back. A user scale spreads its units over
// the inside.
float scale_to_pixels(ScaleMode mode, float v, float twips_per_pixel, int inner, float user_units) {
    switch (mode) {
        case ScaleMode::Pixels: return v;
        case ScaleMode::Twips: return v / twips_per_pixel;
        case ScaleMode::User: return user_units == 0 ? v : v * static_cast<float>(inner) / user_units;
    }
    return v;
}

float pixels_to_scale(ScaleMode mode, float px, float twips_per_pixel, int inner, float user_units) {
    switch (mode) {
        case ScaleMode::Pixels: return px;
        case ScaleMode::Twips: return px * twips_per_pixel;
        case ScaleMode::User: return user_units == 0 || inner == 0 ? px : px * user_units / static_cast<float>(inner);
    }
    return px;
}

}  // namespace

float Container::to_pixels_x(float v) const {
    return scale_to_pixels(scale_mode_, v, Screen.TwipsPerPixelX(), inner_pixel_width(), user_scale_width_);
}
float Container::to_pixels_y(float v) const {
    return scale_to_pixels(scale_mode_, v, Screen.TwipsPerPixelY(), inner_pixel_height(), user_scale_height_);
}
float Container::from_pixels_x(float px) const {
    return pixels_to_scale(scale_mode_, px, Screen.TwipsPerPixelX(), inner_pixel_width(), user_scale_width_);
}
float Container::from_pixels_y(float px) const {
    return pixels_to_scale(scale_mode_, px, Screen.TwipsPerPixelY(), inner_pixel_height(), user_scale_height_);
}

void Container::paint_labels(HDC dc) {
    for (Label* label : labels_) label->paint(dc);
}

void Container::create_children() {
    for (PictureBox* picture : pictures_) {
        picture->create_window();
        // Each new sibling goes below the ones made before it, so the first one listed lies on top.
        if (picture->hwnd_)
            win32::SetWindowPos(picture->hwnd_, win32::HWND_BOTTOM, 0, 0, 0, 0,
                                win32::SWP_NOMOVE | win32::SWP_NOSIZE | win32::SWP_NOACTIVATE);
    }
}

void Container::destroy_children() {
    for (Timer* timer : timers_) timer->stop();
    for (PictureBox* picture : pictures_) picture->destroy_window();
}

void Container::arm_timers() {
    for (Timer* timer : timers_) timer->start_if_ready();
    for (PictureBox* picture : pictures_) picture->arm_timers();
}

void Container::collect_pictures(std::vector<PictureBox*>& out) const {
    for (PictureBox* picture : pictures_) {
        out.push_back(picture);
        picture->collect_pictures(out);
    }
}

void Container::invalidate() {
    if (HWND hwnd = window()) win32::InvalidateRect(hwnd, nullptr, win32::TRUE);
}

}  // namespace toolkit
