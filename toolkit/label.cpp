// Labels: text drawn on the surface of their container, transparent, sized to the text.
#include <algorithm>

#include "toolkit/forms.h"
#include "toolkit/forms_internal.h"

namespace toolkit {

// Adding itself to the container's label list is what lets the container paint it, and the
// destructor takes it out again. The container is held by reference, so the label must not outlive
// it.
Label::Label(Container& container, LabelDesign design) : container_(container), design_(std::move(design)) {
    container_.labels_.push_back(this);
}

Label::~Label() {
    auto& list = container_.labels_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Setting the cached text size to -1 makes the next Width or Height measure the new caption again.
// Invalidating the container gets the change repainted.
void Label::set_Caption(const std::string& caption) {
    design_.caption = caption;
    text_w_ = text_h_ = -1;
    container_.invalidate();
}

// A non-negative text_w_ means the size is already cached. An empty caption or a failed
// measurement is stored as 0 by 0, so it is not retried until the caption changes.
void Label::measure() const {
    if (text_w_ >= 0) return;
    int w = 0, h = 0;
    if (design_.caption.empty() || !win32::MeasureTextUtf8(design_.caption, design_.font, &w, &h)) w = h = 0;
    text_w_ = std::max(0, w);
    text_h_ = std::max(0, h);
}

// With auto_size the width is the measured text width in pixels, turned back into the container's
// scale units. Otherwise it is the design width as stored.
float Label::Width() const {
    if (!design_.auto_size) return design_.width;
    measure();
    return container_.from_pixels_x(static_cast<float>(text_w_));
}

float Label::Height() const {
    if (!design_.auto_size) return design_.height;
    measure();
    return container_.from_pixels_y(static_cast<float>(text_h_));
}

// The position is the design left and top in pixels, rounded half to even, plus the container's
// inner origin. A transparent label fills no background and only draws its text.
void Label::paint(HDC dc) {
    const int x = detail::to_whole_pixels(container_.to_pixels_x(design_.left)) + container_.inner_origin();
    const int y = detail::to_whole_pixels(container_.to_pixels_y(design_.top)) + container_.inner_origin();
    if (!design_.transparent) {
        const int w = detail::to_whole_pixels(container_.to_pixels_x(Width()));
        const int h = detail::to_whole_pixels(container_.to_pixels_y(Height()));
        const win32::RECT r{x, y, x + w, y + h};
        win32::FillRectColor(dc, &r, design_.back_color);
    }
    if (!design_.caption.empty()) win32::DrawTextUtf8(dc, x, y, design_.caption, design_.font, design_.fore_color);
}

}  // namespace toolkit
