// EkranKoruYordam: the start-up procedure and what the screen-saver host's switches open, the
// single-instance test, the password-change call and the hook that lets the host take the preview back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32.h"

namespace EkranKoruYordam {

inline constexpr std::int16_t True = -1;
inline constexpr std::int16_t False = 0;

// ---- Module values (all zero at start) ----
extern std::int16_t twip_factor_x;       // the screen's twips per pixel across, whole
extern std::int16_t twip_factor_y;       // the same, down
extern std::int32_t host_window;         // the window after /P (preview area) or /A (dialog owner)
extern std::int16_t preview_attached;    // True (-1) while the picture lies in the host window
extern win32::RECT host_client_rect;     // the host window's client rectangle, pixels
extern std::int32_t saved_preview_proc;  // the procedure the preview hook replaced; 0 when none

// ---- Reading the command line ----
enum class Mode { Settings, FullScreen, Preview, Password, None };

// The first two characters of the argument text in upper case; "/S" when the text is empty.
std::string read_switch(std::string_view argument_text);
// What a switch opens: "/C", "/S", "/P", "/A", compared in this order; anything else opens nothing.
Mode mode_of(std::string_view switch_text);
// The window handle written from the third character on, read by the number reader and rounded half to
// even; nothing when its value lies outside the signed 32-bit range.
std::optional<std::int32_t> read_handle(std::string_view argument_text);

// ---- Procedures ----
// The program's start: twip factors, then the mode the switch asks for. Returns once the mode is started.
void Main();
// True when no top-level window (hidden ones included) bears `title`.
bool no_window_titled(const std::string& title);
// Opens the host's password-change dialog owned by the window given after /A.
void change_password();

// The preview hook: the host's WM_CLOSE to the preview picture takes it back onto the hidden form.
void hook_preview_close(std::int32_t window);
void unhook_preview_close(std::int32_t window);
win32::LRESULT preview_window_proc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);

}  // namespace EkranKoruYordam
