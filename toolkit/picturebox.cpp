// Picture controls: child windows that draw their picture at its own size from the top-left of their
// inside, and raise Paint, KeyDown and MouseMove.
#include <algorithm>

#include "toolkit/app.h"
#include "toolkit/errors.h"
#include "toolkit/forms.h"
#include "toolkit/forms_internal.h"

namespace toolkit {

namespace {
constexpr COLORREF kBorderColor = 0x00000000;
}

// outer_ is non-null only when the container is itself a PictureBox, and can_take_focus walks that
// chain. The scale settings are copied out of the design so they can change later without touching
// it.
PictureBox::PictureBox(Container& container, PictureDesign design)
    : container_(container), outer_(dynamic_cast<const PictureBox*>(&container)), design_(std::move(design)) {
    scale_mode_ = design_.scale_mode;
    user_scale_width_ = design_.user_scale_width;
    user_scale_height_ = design_.user_scale_height;
    container_.pictures_.push_back(this);
    // Made after its form was loaded: it gets its window at once.
    if (container_.window()) {
        create_window();
        arm_timers();
    }
}

// The window is destroyed first, which unregisters it and every nested picture. Only then does the
// object leave its container's list.
PictureBox::~PictureBox() {
    destroy_window();
    auto& list = container_.pictures_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Form& PictureBox::form() { return container_.form(); }

// The design size in the container's scale, rounded half to even and never negative. For example,
// 2.5 pixels becomes 2 and 3.5 becomes 4.
int PictureBox::pixel_width() const {
    return std::max(0, detail::to_whole_pixels(container_.to_pixels_x(design_.width)));
}
int PictureBox::pixel_height() const {
    return std::max(0, detail::to_whole_pixels(container_.to_pixels_y(design_.height)));
}
// The inner origin is taken off both sides. A 100-pixel-wide control with an origin of 1 has 98
// inner pixels, and a result below 0 is clamped to 0.
int PictureBox::inner_pixel_width() const { return std::max(0, pixel_width() - 2 * inner_origin()); }
int PictureBox::inner_pixel_height() const { return std::max(0, pixel_height() - 2 * inner_origin()); }

// An empty picture control shows nothing, so its window (which cannot be empty) stays unmapped.
bool PictureBox::mapped() const { return design_.visible && pixel_width() > 0 && pixel_height() > 0; }

// window_extent keeps a 0-pixel size at 1 pixel, and mapped() leaves such a window hidden. dc_ is
// cleared so that a device context from an earlier window is never reused. Children are created
// only after this window is registered, since they need it as their parent.
void PictureBox::create_window() {
    if (hwnd_) return;
    const HWND parent = container_.window();
    if (!parent) return;
    const int x = detail::to_whole_pixels(container_.to_pixels_x(design_.left)) + container_.inner_origin();
    const int y = detail::to_whole_pixels(container_.to_pixels_y(design_.top)) + container_.inner_origin();
    const win32::DWORD style = win32::WS_CHILD | (mapped() ? win32::WS_VISIBLE : 0);
    hwnd_ = win32::CreateWindowExA(0, "", style, x, y, detail::window_extent(pixel_width()),
                                   detail::window_extent(pixel_height()), parent, &PictureBox::picture_proc);
    if (hwnd_ == 0) unhandled_error(Error(ERR_OUT_OF_MEMORY, "Out of memory: no window for a picture control"));
    detail::register_window(hwnd_, this);
    dc_ = 0;
    create_children();
}

// forget_window runs before DestroyWindow, so the WM_DESTROY that follows finds the window already
// unregistered. picture_proc then hands that message to default handling and does not forget the
// window a second time.
void PictureBox::destroy_window() {
    destroy_children();
    if (!hwnd_) return;
    const HWND hwnd = hwnd_;
    forget_window();
    win32::DestroyWindow(hwnd);
}

// Stops the timers, then clears the handles of nested pictures recursively and unregisters this
// window, but destroys no window. This is the path for windows that the system is already
// destroying.
void PictureBox::forget_window() {
    for (Timer* timer : timers_) timer->stop();
    for (PictureBox* picture : pictures_) picture->forget_window();
    if (hwnd_) detail::unregister_window(hwnd_);
    hwnd_ = 0;
    dc_ = 0;
}

// Asking for the handle loads the form when this control has no window and the form is not loaded.
// If the form is loaded but the window is gone, the result is 0.
HWND PictureBox::hWnd() {
    if (!hwnd_ && !form().is_loaded()) form().Load();
    return hwnd_;
}

// The device context is fetched once and cached. create_window and forget_window clear it, so a
// new window gets a new one.
HDC PictureBox::hDC() {
    if (!dc_) {
        const HWND hwnd = hWnd();
        if (hwnd) dc_ = win32::GetDC(hwnd);
    }
    return dc_;
}

// The inner pixel size, expressed in this control's own scale.
float PictureBox::ScaleWidth() { return from_pixels_x(static_cast<float>(inner_pixel_width())); }
float PictureBox::ScaleHeight() { return from_pixels_y(static_cast<float>(inner_pixel_height())); }

bool PictureBox::Visible() const { return design_.visible; }

// The flag is stored even while there is no window, and create_window applies it through mapped().
void PictureBox::set_Visible(bool visible) {
    design_.visible = visible;
    if (hwnd_) win32::ShowWindow(hwnd_, mapped() ? win32::SW_SHOW : win32::SW_HIDE);
}

float PictureBox::Left() const { return design_.left; }
float PictureBox::Top() const { return design_.top; }
float PictureBox::Width() const { return design_.width; }
float PictureBox::Height() const { return design_.height; }

void PictureBox::set_Left(float v) {
    design_.left = v;
    apply_geometry();
}
void PictureBox::set_Top(float v) {
    design_.top = v;
    apply_geometry();
}
// Negative sizes are clamped to 0, which leaves the window hidden because mapped() is then false.
void PictureBox::set_Width(float v) {
    design_.width = std::max(0.0f, v);
    apply_geometry();
}
void PictureBox::set_Height(float v) {
    design_.height = std::max(0.0f, v);
    apply_geometry();
}

// All four values are set before a single apply_geometry call, so the window is moved only once.
void PictureBox::Move(float left, float top, float width, float height) {
    design_.left = left;
    design_.top = top;
    design_.width = std::max(0.0f, width);
    design_.height = std::max(0.0f, height);
    apply_geometry();
}

// The window is shown only when it is wanted and not yet visible. It is hidden every time it is
// not wanted, even if it is already hidden.
void PictureBox::apply_geometry() {
    if (!hwnd_) return;
    const int x = detail::to_whole_pixels(container_.to_pixels_x(design_.left)) + container_.inner_origin();
    const int y = detail::to_whole_pixels(container_.to_pixels_y(design_.top)) + container_.inner_origin();
    win32::MoveWindow(hwnd_, x, y, detail::window_extent(pixel_width()), detail::window_extent(pixel_height()),
                      win32::TRUE);
    const bool want = mapped();
    if (want != (win32::IsWindowVisible(hwnd_) != 0) || !want)
        win32::ShowWindow(hwnd_, want ? win32::SW_SHOW : win32::SW_HIDE);
}

// Focus needs this control's own window to be mapped, and every enclosing PictureBox to be mapped
// as well.
bool PictureBox::can_take_focus() const {
    if (!hwnd_ || !mapped()) return false;
    for (const PictureBox* p = outer_; p != nullptr; p = p->outer_)
        if (!p->mapped()) return false;
    return true;
}

void PictureBox::SetFocus() {
    if (can_take_focus()) win32::SetFocus(hwnd_);
}

// The whole client area is filled with the back colour. Then the picture is drawn unscaled at the
// inner origin, clipped to the inner area: a 200 by 100 picture in a 150 by 150 inside draws 150
// by 100. The size check skips drawing when pixels() came back empty because decoding failed. The
// border and then the labels are drawn last, so they sit on top.
void PictureBox::paint_default(HDC dc) {
    win32::RECT r;
    if (!win32::GetClientRect(hwnd_, &r)) return;
    win32::FillRectColor(dc, &r, design_.back_color);
    const int origin = inner_origin();
    const Picture& picture = design_.picture;
    if (!picture.empty()) {
        const int inner_w = std::max(0, static_cast<int>(r.right - r.left) - 2 * origin);
        const int inner_h = std::max(0, static_cast<int>(r.bottom - r.top) - 2 * origin);
        const int w = std::min(picture.width(), inner_w);
        const int h = std::min(picture.height(), inner_h);
        const std::vector<std::uint8_t>& bgr = picture.pixels();
        const std::size_t need = static_cast<std::size_t>(picture.width()) *
                                 static_cast<std::size_t>(picture.height()) * 3;
        if (w > 0 && h > 0 && bgr.size() >= need)
            win32::DrawPixelsBGR(dc, origin, origin, w, h, bgr.data(), picture.width() * 3);
    }
    if (design_.border) win32::DrawBorder(dc, &r, kBorderColor);
    paint_labels(dc);
}

// Messages for unregistered windows, or any message after the program has ended, go to default
// handling.
win32::LRESULT PictureBox::picture_proc(HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam) {
    PictureBox* p = detail::picture_of_window(hwnd);
    if (!p || detail::registry().ended) return win32::DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
        case win32::WM_PAINT:
            // A Paint handler replaces the default painting entirely.
            if (p->Paint) raise_event(p->Paint);
            else p->paint_default(p->hDC());
            return 0;
        case win32::WM_KEYDOWN:
            // The key is noted before the handler runs, so shift_state() inside it already sees
            // the key.
            detail::note_key(msg, wParam);
            if (p->KeyDown) {
                std::int16_t code = static_cast<std::int16_t>(wParam);
                const std::int16_t shift = shift_state();
                raise_event([p, &code, shift] { p->KeyDown(code, shift); });
            }
            return 0;
        case win32::WM_KEYUP: detail::note_key(msg, wParam); return 0;
        case win32::WM_MOUSEMOVE: {
            detail::note_mouse_flags(wParam);
            if (!p->MouseMove) return 0;
            // The button bits are 1 for left, 2 for right and 4 for middle.
            std::int16_t button = 0;
            if (wParam & win32::MK_LBUTTON) button |= 1;
            if (wParam & win32::MK_RBUTTON) button |= 2;
            if (wParam & win32::MK_MBUTTON) button |= 4;
            const auto lp = static_cast<std::uint32_t>(lParam);
            const int origin = p->inner_origin();
            // The client coordinates are sign-extended from 16 bits, so they can be negative. The
            // inner origin is subtracted before converting to scale units: x = 10 with an origin
            // of 1 gives 9 pixels.
            const float x = p->from_pixels_x(static_cast<float>(static_cast<std::int16_t>(win32::LOWORD(lp)) - origin));
            const float y = p->from_pixels_y(static_cast<float>(static_cast<std::int16_t>(win32::HIWORD(lp)) - origin));
            const std::int16_t shift = shift_state();
            raise_event([p, button, shift, x, y] { p->MouseMove(button, shift, x, y); });
            return 0;
        }
        case win32::WM_TIMER: detail::dispatch_timer(wParam); return 0;
        case win32::WM_ACTIVATE:
            // The form's business, whichever of its windows the message names.
            if (HWND form_hwnd = p->form().window()) return Form::form_proc(form_hwnd, msg, wParam, lParam);
            return 0;
        case win32::WM_DESTROY:
            // Also when a foreign parent (a host window we were put into) goes away and takes us with it.
            if (p->hwnd_ == hwnd) p->forget_window();
            return 0;
        default: return win32::DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace toolkit
