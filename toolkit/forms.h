// The form toolkit's forms and controls: forms, picture controls, windowless labels and timers, over the
// platform layer. The application they run in (App, Screen, the run loop, the end) is in app.h.
//
// A form is a class derived from Form; its controls are members constructed with the form (or a picture
// control) as their container, and its event handlers are virtual functions (form events) or callbacks
// (control events). Everything runs on the one window thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "toolkit/picture.h"

namespace toolkit {

using win32::COLORREF;
using win32::HDC;
using win32::HWND;

// ---- Containers -------------------------------------------------------------------------------

enum class ScaleMode { User = 0, Twips = 1, Pixels = 3 };

class Label;
class Timer;
class PictureBox;
class Form;

// A form or a picture control: something with a window that holds controls and labels.
class Container {
public:
    virtual ~Container() = default;
    virtual HWND hWnd() = 0;
    virtual Form& form() = 0;
    // Inner size in the container's own scale.
    virtual float ScaleWidth() = 0;
    virtual float ScaleHeight() = 0;
    ScaleMode scale_mode() const { return scale_mode_; }
    // Converts between the container's scale and pixels (user scales count as pixels scaled).
    float to_pixels_x(float v) const;
    float to_pixels_y(float v) const;
    float from_pixels_x(float px) const;
    float from_pixels_y(float px) const;

protected:
    friend class Label;
    friend class Timer;
    friend class PictureBox;
    friend class Form;
    // The window if it exists now (never loads anything); 0 otherwise.
    virtual HWND window() const = 0;
    // The inside in pixels (inside the border, for a picture with one) and where it starts in the window.
    virtual int inner_pixel_width() const = 0;
    virtual int inner_pixel_height() const = 0;
    virtual int inner_origin() const { return 0; }
    ScaleMode scale_mode_ = ScaleMode::Twips;
    float user_scale_width_ = 0, user_scale_height_ = 0;  // for ScaleMode::User
    std::vector<Label*> labels_;
    std::vector<PictureBox*> pictures_;
    std::vector<Timer*> timers_;
    void paint_labels(HDC dc);
    // Creates the windows of the pictures inside this container (each picture, then its own contents),
    // in registration order; a picture registered earlier lies above the ones after it.
    void create_children();
    // Stops the timers and destroys the windows of the pictures inside this container, innermost first.
    void destroy_children();
    void arm_timers();
    void collect_pictures(std::vector<PictureBox*>& out) const;
    void invalidate();
};

// ---- Forms ---------------------------------------------------------------------------------------

struct FormDesign {
    std::string caption;
    int border_style = 2;     // 0 none, 1 fixed single, 2 sizable, 3 fixed dialog
    bool control_box = true;  // the close box / system menu
    bool min_button = true;
    bool max_button = true;
    bool maximized = false;  // window state at first show
    bool show_in_taskbar = true;
    ScaleMode scale_mode = ScaleMode::Twips;
    COLORREF back_color = 0x00FFFFFF;
    Picture icon;                   // the window icon; empty for none
    bool center_on_screen = false;  // start-up position
    float client_width = 4800;      // design client size, twips
    float client_height = 3600;
    float left = 0, top = 0;  // design position, twips
    bool key_preview = false;
};

class Form : public Container {
public:
    explicit Form(FormDesign design);
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Load: creates the windows of the form and its controls and runs Form_Load; the form stays hidden.
    void Load();
    // Show modeless: loads the form first when it is not loaded, then shows it (Resize, then Activate).
    void Show();
    void Hide();
    // Unload: Form_Unload (which may cancel), destroys the windows, then Form_Terminate. When no form is
    // left loaded the program ends.
    void Unload();
    bool is_loaded() const { return loaded_; }

    // The window handle; reading it loads the form when it is not loaded.
    HWND hWnd() override;
    Form& form() override { return *this; }
    float ScaleWidth() override;
    float ScaleHeight() override;

    void set_Caption(const std::string& caption);
    const std::string& Caption() const { return design_.caption; }
    // Outer place and size on the screen, in twips.
    float Left();
    float Top();
    float Width();
    float Height();
    void set_Width(float twips);
    void set_Height(float twips);
    void Move(float left, float top, float width, float height);  // twips
    bool Visible();

    // Form events; the default does nothing. Resize comes on the first Show and whenever the client size
    // changes afterwards (set by code: at once, inside the call that changed it; by the window system: from
    // its size message); ScaleWidth and ScaleHeight already hold the new size. A size of 0 is kept and
    // reported as 0, though the window itself stays 1 pixel (the window system has no empty windows).
    // Activate comes when the form becomes the program's active form; Deactivate only when another form of
    // this program becomes the active one, never when a window of another program takes the focus.
    virtual void Form_Load() {}
    virtual void Form_Resize() {}
    virtual void Form_Activate() {}
    virtual void Form_Deactivate() {}
    virtual void Form_Unload(std::int16_t& Cancel) {}
    virtual void Form_Terminate() {}

    // Internal: the toolkit's window procedure for forms.
    static win32::LRESULT form_proc(HWND, win32::UINT, win32::WPARAM, win32::LPARAM);

protected:
    FormDesign design_;
    HWND window() const override { return hwnd_; }
    int inner_pixel_width() const override { return client_w_; }
    int inner_pixel_height() const override { return client_h_; }

private:
    friend class PictureBox;
    friend class Timer;
    friend class Label;
    friend void activate_form(Form* form);
    friend void apply_task_visibility();
    HWND hwnd_ = 0;
    bool loaded_ = false;
    bool loading_ = false;
    bool unloading_ = false;
    bool shown_once_ = false;
    bool visible_ = false;
    // While Show runs, an activation waits until Resize has run.
    bool showing_ = false;
    bool activate_pending_ = false;
    // Place and client size in pixels, as the program last set them (a size may be 0).
    int left_ = 0, top_ = 0, client_w_ = 0, client_h_ = 0;
    // The size last reported to Resize, and the window sizes asked of the window system whose size
    // messages have not come back yet.
    int resized_w_ = -1, resized_h_ = -1;
    std::vector<std::pair<int, int>> pending_sizes_;
    void create_window();
    void show_window();
    void set_geometry(int left, int top, int width, int height);
    void on_size_message(int width, int height);
    void raise_resize_if_changed();
    void focus_first_control();
    void finish_unload();
    win32::DWORD ex_style() const;
};

// ---- Picture controls ------------------------------------------------------------------------------

// Controls are listed in their form's order: a picture made earlier lies above its later siblings.
struct PictureDesign {
    float left = 0, top = 0, width = 1000, height = 1000;  // in the container's scale
    bool visible = true;
    bool border = true;  // a flat one-pixel line around the inside
    ScaleMode scale_mode = ScaleMode::Twips;
    float user_scale_width = 0, user_scale_height = 0;
    COLORREF back_color = 0x00FFFFFF;
    Picture picture;  // drawn at its own size from the top-left of the inside, clipped
    int tab_index = 0;
};

class PictureBox : public Container {
public:
    PictureBox(Container& container, PictureDesign design);
    ~PictureBox() override;
    PictureBox(const PictureBox&) = delete;
    PictureBox& operator=(const PictureBox&) = delete;

    HWND hWnd() override;
    HDC hDC();  // the window's own device context, the same for the window's life
    Form& form() override;
    float ScaleWidth() override;
    float ScaleHeight() override;

    bool Visible() const;
    void set_Visible(bool visible);
    // Place and size in the container's scale, kept as given, except that a width or height below 0 is kept
    // as 0; the window gets the nearest whole pixels (a half to the even one), and a control with no width or
    // height shows nothing.
    float Left() const;
    float Top() const;
    float Width() const;
    float Height() const;
    void set_Left(float v);
    void set_Top(float v);
    void set_Width(float v);
    void set_Height(float v);
    void Move(float left, float top, float width, float height);
    void SetFocus();  // ignored while the control (or a picture it lies in) is hidden
    const Picture& picture() const { return design_.picture; }

    // Events. Paint replaces the toolkit's own drawing of the background, border, picture and labels.
    std::function<void()> Paint;
    std::function<void(std::int16_t& KeyCode, std::int16_t Shift)> KeyDown;
    std::function<void(std::int16_t Button, std::int16_t Shift, float X, float Y)> MouseMove;

    // Internal: the toolkit's window procedure for picture controls.
    static win32::LRESULT picture_proc(HWND, win32::UINT, win32::WPARAM, win32::LPARAM);

protected:
    HWND window() const override { return hwnd_; }
    int inner_pixel_width() const override;
    int inner_pixel_height() const override;
    int inner_origin() const override { return design_.border ? 1 : 0; }

private:
    friend class Form;
    friend class Container;
    Container& container_;
    const PictureBox* const outer_;  // the picture this one lies in; nullptr when it lies on its form
    PictureDesign design_;
    HWND hwnd_ = 0;
    HDC dc_ = 0;
    int pixel_width() const;  // outer size in pixels
    int pixel_height() const;
    void create_window();
    void destroy_window();
    void forget_window();  // the window is gone (destroyed by us or with a foreign parent)
    void apply_geometry();
    bool mapped() const;
    void paint_default(HDC dc);
    bool can_take_focus() const;
};

// ---- Labels --------------------------------------------------------------------------------------

struct LabelDesign {
    std::string caption;          // UTF-8
    float left = 0, top = 0;      // in the container's scale
    float width = 0, height = 0;  // design size; auto-size replaces it with the text's size
    bool auto_size = true;
    bool transparent = true;
    COLORREF fore_color = 0x00000000;
    COLORREF back_color = 0x00FFFFFF;
    win32::FontSpec font;
};

// Windowless text drawn on its container's surface, below every control that has a window.
class Label {
public:
    Label(Container& container, LabelDesign design);
    ~Label();
    Label(const Label&) = delete;
    Label& operator=(const Label&) = delete;
    const std::string& Caption() const { return design_.caption; }
    void set_Caption(const std::string& caption);
    float Width() const;  // container scale; the text's size when auto-sized
    float Height() const;
    const LabelDesign& design() const { return design_; }
    void paint(HDC dc);

private:
    Container& container_;
    LabelDesign design_;
    mutable int text_w_ = -1, text_h_ = -1;  // the caption's size in pixels, measured once
    void measure() const;
};

// ---- Timers --------------------------------------------------------------------------------------

// A timer ticks on its owner's window from the form's Load on, while enabled with an interval above 0.
class Timer {
public:
    Timer(Container& owner, int interval_ms, bool enabled);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    bool Enabled() const { return enabled_; }
    void set_Enabled(bool enabled);
    int Interval() const { return interval_; }
    void set_Interval(int ms);
    std::function<void()> on_timer;  // the Timer event

    // Internal: starts the platform timer once the owner's window exists; stop() kills it.
    void start_if_ready();
    void stop();
    void fire();

private:
    Container& owner_;
    int interval_;
    bool enabled_;
    std::uintptr_t id_ = 0;
    HWND armed_on_ = 0;
};

// The Shift argument of key and mouse events: 1 Shift, 2 Ctrl, 4 Alt, as held now.
std::int16_t shift_state();

}  // namespace toolkit
