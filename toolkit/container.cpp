// What forms and picture controls share as containers: scales, their pictures' windows, their timers
// and labels.
#include "toolkit/forms.h"
#include "toolkit/forms_internal.h"

namespace toolkit {

float Container::to_pixels_x(float v) const {
    switch (scale_mode_) {
    case ScaleMode::Pixels: return v;
    case ScaleMode::Twips: return v / Screen.TwipsPerPixelX();
    case ScaleMode::User:
        return user_scale_width_ == 0 ? v : v * static_cast<float>(inner_pixel_width()) / user_scale_width_;
    }
    return v;
}

float Container::to_pixels_y(float v) const {
    switch (scale_mode_) {
    case ScaleMode::Pixels: return v;
    case ScaleMode::Twips: return v / Screen.TwipsPerPixelY();
    case ScaleMode::User:
        return user_scale_height_ == 0 ? v : v * static_cast<float>(inner_pixel_height()) / user_scale_height_;
    }
    return v;
}

float Container::from_pixels_x(float px) const {
    switch (scale_mode_) {
    case ScaleMode::Pixels: return px;
    case ScaleMode::Twips: return px * Screen.TwipsPerPixelX();
    case ScaleMode::User: {
        const int inner = inner_pixel_width();
        return user_scale_width_ == 0 || inner == 0 ? px : px * user_scale_width_ / static_cast<float>(inner);
    }
    }
    return px;
}

float Container::from_pixels_y(float px) const {
    switch (scale_mode_) {
    case ScaleMode::Pixels: return px;
    case ScaleMode::Twips: return px * Screen.TwipsPerPixelY();
    case ScaleMode::User: {
        const int inner = inner_pixel_height();
        return user_scale_height_ == 0 || inner == 0 ? px : px * user_scale_height_ / static_cast<float>(inner);
    }
    }
    return px;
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
