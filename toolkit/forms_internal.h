// Shared by the form toolkit's own files: which window belongs to which form or picture, the timers by
// id, the active form and the pixel helpers.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "toolkit/forms.h"

namespace toolkit {

// The program's active form changes to `form` (nullptr: none): Deactivate of the one before, then
// Activate of the new one. Nothing happens when `form` is already the active one.
void activate_form(Form* form);
// Puts the task-list setting of App and of each form's design on every loaded form's window.
void apply_task_visibility();

namespace detail {

struct Registry {
    std::vector<Form*> forms;  // every form object, loaded or not
    Form* active = nullptr;
    bool ended = false;
};
Registry& registry();

// The toolkit's objects behind a window of this process; nullptr when the window is none of them.
Form* form_of_window(HWND hwnd);
PictureBox* picture_of_window(HWND hwnd);
void register_window(HWND hwnd, Form* form);
void register_window(HWND hwnd, PictureBox* picture);
void unregister_window(HWND hwnd);
// The form that a window of this process belongs to (a form's window or one of its pictures'), else null.
Form* owning_form(HWND hwnd);

std::uintptr_t register_timer(Timer* timer);
// WM_TIMER: raises the Timer event of the timer with that id, if it still ticks.
void dispatch_timer(win32::WPARAM id);
void unregister_timer(std::uintptr_t id);

bool any_form_loaded();

// Pixel values from scale values: the nearest whole number, a half going to the even neighbour.
inline int to_whole_pixels(float v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(static_cast<double>(v));
    if (r > 1e7) return 10'000'000;
    if (r < -1e7) return -10'000'000;
    return static_cast<int>(r);
}

// The window system has no empty windows: a size of 0 is kept at 1 pixel there.
inline int window_extent(int v) { return v < 1 ? 1 : v; }

// Key and mouse modifier bookkeeping for shift_state().
void note_key(win32::UINT message, win32::WPARAM vk);
void note_mouse_flags(win32::WPARAM flags);
void forget_keys();

}  // namespace detail
}  // namespace toolkit
