// Forms: top-level windows with their controls, loaded hidden, shown modeless, unloaded; the program ends
// when the last one unloads.
#include <algorithm>
#include <string>

#include "toolkit/app.h"
#include "toolkit/errors.h"
#include "toolkit/forms.h"
#include "toolkit/forms_internal.h"

namespace toolkit {

using detail::registry;

namespace {

// Pending sizes are only a guard against stale size messages; a window system that sends none for our
// own changes must not make the list grow.
constexpr std::size_t kMaxPendingSizes = 8;

// Clears a flag when the step it marks is left, also by an exception.
struct Done {
    // Load binds this to loading_ and Show to showing_, so each flag drops at the end of its scope
    // even when Form_Load or a show step throws.
    bool& flag;
    ~Done() { flag = false; }
};

// The twips are divided by the screen's twips per pixel and rounded by to_whole_pixels; at 15
// twips per pixel the design width 4800 becomes 320 pixels.
int twips_to_pixels_x(float twips) { return detail::to_whole_pixels(twips / Screen.TwipsPerPixelX()); }
int twips_to_pixels_y(float twips) { return detail::to_whole_pixels(twips / Screen.TwipsPerPixelY()); }

// Converts the picture's packed 3-byte BGR pixels, with no row padding, into opaque 32-bit ARGB.
// An empty picture or a pixel buffer shorter than width*height*3 sets no icon and raises nothing.
// Example: B=10, G=20, R=30 becomes 0xFF1E140A.
void set_icon(HWND hwnd, const Picture& icon) {
    if (icon.empty()) return;
    const std::vector<std::uint8_t>& bgr = icon.pixels();
    // Multiplied as size_t, so a large width times height does not overflow int.
    const std::size_t count = static_cast<std::size_t>(icon.width()) * static_cast<std::size_t>(icon.height());
    if (bgr.size() < count * 3) return;
    std::vector<std::uint32_t> argb(count);
    for (std::size_t i = 0; i < count; ++i)
        argb[i] = 0xFF000000u | (std::uint32_t{bgr[i * 3 + 2]} << 16) | (std::uint32_t{bgr[i * 3 + 1]} << 8) |
                  std::uint32_t{bgr[i * 3]};
    win32::SetWindowIcon(hwnd, icon.width(), icon.height(), argb.data());
}

}  // namespace

// ---- Active form and task list --------------------------------------------------------------------

void activate_form(Form* form) {
    detail::Registry& r = registry();
    // Activating the form that is already active raises no second Activate.
    if (r.active == form) return;
    // While Show runs, the activation only sets a flag; Show calls this again once the first
    // Resize has run, so Resize precedes Activate.
    if (form && form->showing_) {
        form->activate_pending_ = true;
        return;
    }
    Form* previous = r.active;
    r.active = form;
    if (previous && previous->loaded_) raise_event([previous] { previous->Form_Deactivate(); });
    // Checked again because the Deactivate handler may have made another form active meanwhile;
    // this one then gets no Activate.
    if (form && form->loaded_ && r.active == form) raise_event([form] { form->Form_Activate(); });
}

// Only the WS_EX_TOOLWINDOW bit is recomputed from ex_style(), and other extended bits are kept. A
// window is written only when the bit differs; forms without a window get the bit when they are
// created.
void apply_task_visibility() {
    for (Form* form : registry().forms) {
        if (!form->hwnd_) continue;
        const auto ex = static_cast<win32::DWORD>(win32::GetWindowLongA(form->hwnd_, win32::GWL_EXSTYLE));
        const win32::DWORD want = (ex & ~win32::WS_EX_TOOLWINDOW) | (form->ex_style() & win32::WS_EX_TOOLWINDOW);
        if (want != ex) win32::SetWindowLongA(form->hwnd_, win32::GWL_EXSTYLE, static_cast<win32::LONG>(want));
    }
}

// ---- Form ---------------------------------------------------------------------------------------------

Form::Form(FormDesign design) : design_(std::move(design)) {
    scale_mode_ = design_.scale_mode;
    // The registry holds raw pointers; the destructor removes this one again.
    registry().forms.push_back(this);
}

Form::~Form() {
    detail::Registry& r = registry();
    // Cleared so the registry never points at a destroyed form.
    if (r.active == this) r.active = nullptr;
    r.forms.erase(std::remove(r.forms.begin(), r.forms.end(), this), r.forms.end());
    // Destruction raises no Form_Unload or Form_Terminate. The window is unregistered first, so
    // its WM_DESTROY reaches DefWindowProcA instead of the outside-destroy path.
    if (hwnd_) {
        detail::unregister_window(hwnd_);
        win32::DestroyWindow(hwnd_);
        hwnd_ = 0;
    }
}

win32::DWORD Form::ex_style() const {
    win32::DWORD ex = 0;
    // A tool window keeps the form out of the task list, either by the form's design or while the
    // application's task visibility is off.
    if (!design_.show_in_taskbar || !App.TaskVisible()) ex |= win32::WS_EX_TOOLWINDOW;
    if (design_.border_style == 3) ex |= win32::WS_EX_DLGMODALFRAME;
    return ex;
}

void Form::create_window() {
    win32::DWORD style = 0;
    // Style 0 is a bare popup. Only style 2 gets a sizing frame, and style 3 (fixed dialog) gets
    // no minimize or maximize button.
    if (design_.border_style == 0) {
        style = win32::WS_POPUP;
    } else {
        style = win32::WS_CAPTION;
        if (design_.control_box) style |= win32::WS_SYSMENU;
        if (design_.border_style == 2) style |= win32::WS_THICKFRAME;
        if (design_.border_style != 3) {
            if (design_.min_button) style |= win32::WS_MINIMIZEBOX;
            if (design_.max_button) style |= win32::WS_MAXIMIZEBOX;
        }
    }
    const int w = detail::window_extent(client_w_), h = detail::window_extent(client_h_);
    hwnd_ = win32::CreateWindowExA(ex_style(), design_.caption.c_str(), style, left_, top_, w, h, 0, &Form::form_proc);
    if (hwnd_ == 0)
        unhandled_error(Error(ERR_OUT_OF_MEMORY, "Out of memory: no window for the form \"" + design_.caption + "\""));
    detail::register_window(hwnd_, this);
    // The creation size starts the pending list, so the size message answering the creation is not
    // taken as a resize by the user.
    pending_sizes_.assign(1, {w, h});
    set_icon(hwnd_, design_.icon);
}

void Form::Load() {
    // loading_ stops re-entry from inside Form_Load. After the program has ended nothing loads.
    if (loaded_ || loading_ || registry().ended) return;
    loading_ = true;
    left_ = twips_to_pixels_x(design_.left);
    top_ = twips_to_pixels_y(design_.top);
    // Negative design sizes are kept as 0.
    client_w_ = std::max(0, twips_to_pixels_x(design_.client_width));
    client_h_ = std::max(0, twips_to_pixels_y(design_.client_height));
    create_window();
    // loaded_ is set before the children are made, so a hWnd read while they are created does not
    // start a second Load. Timers are armed once the windows exist, and Form_Load runs last.
    loaded_ = true;
    create_children();
    arm_timers();
    // Declared after the steps, so loading_ stays set through Form_Load.
    Done done{loading_};
    raise_event([this] { Form_Load(); });
}

void Form::Show() {
    Load();
    // Returns when Form_Load unloaded the form, when the program has ended, or on a nested Show
    // from a handler.
    if (!loaded_ || !hwnd_ || registry().ended || showing_) return;
    showing_ = true;
    // Activations that arrive while the window is mapped or focused only set this flag.
    activate_pending_ = false;
    {
        Done done{showing_};
        show_window();
    }
    // Checked again because the Resize handler may have unloaded the form.
    if (loaded_ && hwnd_ && (activate_pending_ || win32::GetActiveWindow() == hwnd_)) activate_form(this);
}

// Show's steps up to the activation: place, map, first Resize, focus.
void Form::show_window() {
    // Only the first show after a Load places the window: maximized covers the screen from 0,0,
    // and centered uses the client size. Example: on a 1024x768 screen a 320x240 client goes to
    // (352, 264).
    if (!shown_once_) {
        const int sw = win32::GetSystemMetrics(win32::SM_CXSCREEN);
        const int sh = win32::GetSystemMetrics(win32::SM_CYSCREEN);
        if (design_.maximized) set_geometry(0, 0, sw, sh);
        else if (design_.center_on_screen)
            set_geometry((sw - client_w_) / 2, (sh - client_h_) / 2, client_w_, client_h_);
    }
    win32::ShowWindow(hwnd_, win32::SW_SHOW);
    visible_ = true;
    if (!shown_once_) {
        shown_once_ = true;
        // Only the first show raises Resize; showing again after Hide does not.
        raise_resize_if_changed();
        if (!loaded_ || !hwnd_) return;
    }
    // A frameless window gets no focus from a window manager: give it ourselves, which makes the form
    // the active one.
    focus_first_control();
}

void Form::Hide() {
    // Hiding neither unloads the form nor changes the active form.
    if (!loaded_ || !hwnd_) return;
    win32::ShowWindow(hwnd_, win32::SW_HIDE);
    visible_ = false;
}

void Form::Unload() {
    // unloading_ stops re-entry while finish_unload runs.
    if (!loaded_ || unloading_ || registry().ended) return;
    std::int16_t cancel = 0;
    raise_event([this, &cancel] { Form_Unload(cancel); });
    // A nonzero Cancel keeps the form, and so does a handler that unloaded the form itself.
    if (cancel != 0 || !loaded_ || registry().ended) return;
    finish_unload();
}

void Form::finish_unload() {
    unloading_ = true;
    // The controls' windows go before the form's own window, innermost first.
    destroy_children();
    if (registry().active == this) registry().active = nullptr;
    if (hwnd_) {
        const HWND hwnd = hwnd_;
        // hwnd_ is cleared and the window unregistered before DestroyWindow, so its WM_DESTROY is
        // not taken as a destruction from outside.
        hwnd_ = 0;
        detail::unregister_window(hwnd);
        win32::DestroyWindow(hwnd);
    }
    loaded_ = false;
    visible_ = false;
    shown_once_ = false;
    // Reset so that the next Load and Show raise Resize again.
    resized_w_ = resized_h_ = -1;
    pending_sizes_.clear();
    raise_event([this] { Form_Terminate(); });
    unloading_ = false;
    // Form_Terminate runs before the quit message that ends the run loop.
    if (!detail::any_form_loaded()) win32::PostQuitMessage(0);
}

HWND Form::hWnd() {
    // While Load runs, hwnd_ is already set after create_window, so this does not load a second
    // time.
    if (!hwnd_ && !loaded_) Load();
    return hwnd_;
}

float Form::ScaleWidth() { return from_pixels_x(static_cast<float>(client_w_)); }
float Form::ScaleHeight() { return from_pixels_y(static_cast<float>(client_h_)); }

void Form::set_Caption(const std::string& caption) {
    design_.caption = caption;
    // Before Load only the design changes; create_window takes the caption from there.
    if (hwnd_) win32::SetWindowTextA(hwnd_, caption.c_str());
}

// The place and size of the window itself: on this window system the frame a window manager adds lies
// outside it, so the outer size is the client size.
float Form::Left() { return static_cast<float>(left_) * Screen.TwipsPerPixelX(); }
float Form::Top() { return static_cast<float>(top_) * Screen.TwipsPerPixelY(); }
float Form::Width() { return static_cast<float>(client_w_) * Screen.TwipsPerPixelX(); }
float Form::Height() { return static_cast<float>(client_h_) * Screen.TwipsPerPixelY(); }

void Form::set_Width(float twips) {
    // Before Load the design is changed too, because Load recomputes the pixel geometry from the
    // design.
    if (!loaded_) design_.client_width = std::max(0.0f, twips);
    set_geometry(left_, top_, std::max(0, twips_to_pixels_x(twips)), client_h_);
}

void Form::set_Height(float twips) {
    if (!loaded_) design_.client_height = std::max(0.0f, twips);
    set_geometry(left_, top_, client_w_, std::max(0, twips_to_pixels_y(twips)));
}

void Form::Move(float left, float top, float width, float height) {
    if (!loaded_) {
        design_.left = left;
        design_.top = top;
        design_.client_width = std::max(0.0f, width);
        design_.client_height = std::max(0.0f, height);
    }
    set_geometry(twips_to_pixels_x(left), twips_to_pixels_y(top), std::max(0, twips_to_pixels_x(width)),
                 std::max(0, twips_to_pixels_y(height)));
}

bool Form::Visible() { return loaded_ && visible_; }

void Form::set_geometry(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    client_w_ = width;
    client_h_ = height;
    if (!hwnd_) return;
    const int w = detail::window_extent(width), h = detail::window_extent(height);
    if (pending_sizes_.size() >= kMaxPendingSizes) pending_sizes_.erase(pending_sizes_.begin());
    pending_sizes_.emplace_back(w, h);
    win32::MoveWindow(hwnd_, left, top, w, h, win32::TRUE);
    // Before the first show no Resize is raised; the first Show reports the size.
    if (shown_once_) raise_resize_if_changed();
}

void Form::on_size_message(int width, int height) {
    const std::pair<int, int> size{width, height};
    auto it = std::find(pending_sizes_.begin(), pending_sizes_.end(), size);
    if (it != pending_sizes_.end()) {
        // One of ours coming back (perhaps an older one): the program's own size stands.
        pending_sizes_.erase(pending_sizes_.begin(), it + 1);
        return;
    }
    // A message repeating the program's current size, no longer pending, changes nothing.
    if (size == std::pair{detail::window_extent(client_w_), detail::window_extent(client_h_)}) return;
    // Sized by the window system or the user.
    pending_sizes_.clear();
    client_w_ = width;
    client_h_ = height;
    if (shown_once_) raise_resize_if_changed();
}

void Form::raise_resize_if_changed() {
    // The initial -1 makes the first report happen even for a 0x0 client.
    if (client_w_ == resized_w_ && client_h_ == resized_h_) return;
    resized_w_ = client_w_;
    resized_h_ = client_h_;
    raise_event([this] { Form_Resize(); });
}

void Form::focus_first_control() {
    std::vector<PictureBox*> pictures;
    collect_pictures(pictures);
    PictureBox* first = nullptr;
    for (PictureBox* p : pictures)
        if (p->can_take_focus() && (!first || p->design_.tab_index < first->design_.tab_index)) first = p;
    win32::SetFocus(first ? first->hwnd_ : hwnd_);
}

win32::LRESULT Form::form_proc(HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam) {
    Form* form = detail::form_of_window(hwnd);
    // Windows that are not registered, and every message after the end, get the default handling.
    if (!form || registry().ended) return win32::DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
        case win32::WM_PAINT: {
            const HDC dc = win32::GetDC(hwnd);
            win32::RECT r;
            win32::GetClientRect(hwnd, &r);
            // The whole client area is filled with the back color, then the labels are drawn on
            // it.
            win32::FillRectColor(dc, &r, form->design_.back_color);
            form->paint_labels(dc);
            return 0;
        }
        case win32::WM_SIZE:
            form->on_size_message(win32::LOWORD(static_cast<std::uint32_t>(lParam)),
                                  win32::HIWORD(static_cast<std::uint32_t>(lParam)));
            return 0;
        case win32::WM_ACTIVATE:
            // On deactivation the held keys are forgotten, and lParam names the window taking
            // over.
            if (win32::LOWORD(static_cast<std::uint32_t>(wParam)) == win32::WA_INACTIVE) {
                detail::forget_keys();
                // Only another form of ours taking over deactivates this one.
                Form* other = detail::owning_form(lParam);
                if (other && other != form) activate_form(other);
            } else {
                activate_form(form);
            }
            return 0;
        // The close box only asks for Unload, which may cancel; the window is not destroyed here.
        case win32::WM_CLOSE: form->Unload(); return 0;
        case win32::WM_DESTROY:
            // Destroyed from outside (our own Unload forgets the window first): the form goes with it.
            if (form->hwnd_ == hwnd && !form->unloading_) {
                detail::unregister_window(hwnd);
                form->hwnd_ = 0;
                std::int16_t cancel = 0;
                raise_event([form, &cancel] { form->Form_Unload(cancel); });
                if (!registry().ended && form->loaded_) form->finish_unload();
            }
            return 0;
        // The timer is found by the id carried in wParam.
        case win32::WM_TIMER: detail::dispatch_timer(wParam); return 0;
        case win32::WM_KEYDOWN:
        // Key downs and ups are only noted and never passed to the default handling.
        case win32::WM_KEYUP: detail::note_key(msg, wParam); return 0;
        default: return win32::DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace toolkit
