// The application and screen objects, the command line, message boxes, the end of the program, the
// message loop and the way every event is raised.
#include <cstdio>
#include <string>
#include <unordered_map>

#include "platform/printable.h"
#include "toolkit/app.h"
#include "toolkit/errors.h"
#include "toolkit/forms.h"
#include "toolkit/forms_internal.h"

namespace toolkit {

// The two program-wide objects; the header declares them extern, so every file of the program uses
// these same instances.
Application App;
ScreenObject Screen;

namespace detail {

Registry& registry() {
    static Registry r;
    return r;
}

namespace {

// Records which kind of toolkit object owns a window. register_window sets exactly one of the two
// pointers and leaves the other null.
struct WindowOwner {
    Form* form = nullptr;
    PictureBox* picture = nullptr;
};

// A function-local static, so the map exists on its first use whatever order static objects are
// initialised in.
std::unordered_map<HWND, WindowOwner>& windows() {
    static std::unordered_map<HWND, WindowOwner> map;
    return map;
}

std::unordered_map<std::uintptr_t, Timer*>& timers() {
    static std::unordered_map<std::uintptr_t, Timer*> map;
    return map;
}

Timer* timer_of_id(std::uintptr_t id) {
    auto it = timers().find(id);
    return it == timers().end() ? nullptr : it->second;
}

}  // namespace

Form* form_of_window(HWND hwnd) {
    auto it = windows().find(hwnd);
    return it == windows().end() ? nullptr : it->second.form;
}

PictureBox* picture_of_window(HWND hwnd) {
    auto it = windows().find(hwnd);
    return it == windows().end() ? nullptr : it->second.picture;
}

void register_window(HWND hwnd, Form* form) { windows()[hwnd] = WindowOwner{form, nullptr}; }
void register_window(HWND hwnd, PictureBox* picture) { windows()[hwnd] = WindowOwner{nullptr, picture}; }
void unregister_window(HWND hwnd) { windows().erase(hwnd); }

// A picture control's window maps to the form that holds the picture. A zero handle, or a window
// that was never registered, gives null.
Form* owning_form(HWND hwnd) {
    if (hwnd == 0) return nullptr;
    auto it = windows().find(hwnd);
    if (it == windows().end()) return nullptr;
    if (it->second.form) return it->second.form;
    return &it->second.picture->form();
}

// Ids start at 1 and only count up, so an id is never 0, and an unregistered id is not handed out
// again while the program runs.
std::uintptr_t register_timer(Timer* timer) {
    static std::uintptr_t next = 1;
    const std::uintptr_t id = next++;
    timers()[id] = timer;
    return id;
}

void unregister_timer(std::uintptr_t id) { timers().erase(id); }

// Only the low 32 bits of the message's id are looked up: an id of 0x100000005 would find timer 5.
// An id with no timer registered is ignored.
void dispatch_timer(win32::WPARAM id) {
    if (Timer* timer = timer_of_id(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(id)))) timer->fire();
}

bool any_form_loaded() {
    for (Form* f : registry().forms)
        if (f->is_loaded()) return true;
    return false;
}

// Modifier keys as the key messages of our windows last reported them; mouse messages refresh Shift and
// Ctrl. Losing the focus forgets them, since their release then goes to another window.
namespace {
// Bit 1 is Shift, bit 2 is Ctrl and bit 4 is Alt (VK_MENU), so Shift with Ctrl reads as 3.
std::int16_t held_keys = 0;
}

// Only a key-down or key-up of one of the three modifier keys changes the bits; every other key or
// message leaves them as they were.
void note_key(win32::UINT message, win32::WPARAM vk) {
    std::int16_t bit = 0;
    if (vk == win32::VK_SHIFT) bit = 1;
    else if (vk == win32::VK_CONTROL) bit = 2;
    else if (vk == win32::VK_MENU) bit = 4;
    if (bit == 0) return;
    if (message == win32::WM_KEYDOWN) held_keys = static_cast<std::int16_t>(held_keys | bit);
    else if (message == win32::WM_KEYUP) held_keys = static_cast<std::int16_t>(held_keys & ~bit);
}

// Mouse flags carry no Alt, so the Alt bit is kept while Shift and Ctrl are replaced. For example,
// held 7 with only MK_CONTROL set becomes 6.
void note_mouse_flags(win32::WPARAM flags) {
    std::int16_t keys = static_cast<std::int16_t>(held_keys & 4);
    if (flags & win32::MK_SHIFT) keys = static_cast<std::int16_t>(keys | 1);
    if (flags & win32::MK_CONTROL) keys = static_cast<std::int16_t>(keys | 2);
    held_keys = keys;
}

void forget_keys() { held_keys = 0; }

}  // namespace detail

std::int16_t shift_state() { return detail::held_keys; }

// ---- Application and screen ---------------------------------------------------------------------

void Application::set_TaskVisible(bool visible) {
    task_visible_ = visible;
    apply_task_visibility();
}

namespace {

// Gives an empty string when the call fails, or when the name fills the whole buffer and so may
// have been cut short.
std::string module_file() {
    char buffer[4096] = {};
    const win32::DWORD n = win32::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer) return {};
    return std::string(buffer, n);
}

}  // namespace

// For example, "/opt/app/prog" gives "/opt/app" and "/prog" gives "/". A name with no slash, or a
// failed lookup, gives an empty string.
std::string Application::Path() const {
    const std::string file = module_file();
    const auto slash = file.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

// For example, "/opt/app/prog.bin" gives "prog". A leading dot is kept, so ".hidden" stays
// ".hidden".
std::string Application::EXEName() const {
    std::string name = module_file();
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

namespace {

// A missing or non-positive DPI counts as 96, which gives 15 twips per pixel; 120 DPI gives 12.
float twips_per_pixel(int index) {
    int dpi = win32::GetDeviceCaps(0, index);
    if (dpi <= 0) dpi = 96;
    return 1440.0f / static_cast<float>(dpi);
}

}  // namespace

float ScreenObject::TwipsPerPixelX() const { return twips_per_pixel(win32::LOGPIXELSX); }
float ScreenObject::TwipsPerPixelY() const { return twips_per_pixel(win32::LOGPIXELSY); }
// The pixel count times the twips per pixel, so 1920 pixels at 96 DPI is 28800 twips.
float ScreenObject::Width() const {
    return static_cast<float>(win32::GetSystemMetrics(win32::SM_CXSCREEN)) * TwipsPerPixelX();
}
float ScreenObject::Height() const {
    return static_cast<float>(win32::GetSystemMetrics(win32::SM_CYSCREEN)) * TwipsPerPixelY();
}

// ---- Command line, message box, end -------------------------------------------------------------

namespace {
std::string& command_text() {
    static std::string text;
    return text;
}
}  // namespace

// argv[0] is skipped and the rest are joined by single blanks. For example, {"prog", "a", "b c"}
// gives "a b c", so the grouping of arguments with blanks is lost.
void set_command_line(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    command_text() = std::move(text);
}

std::string Command() { return command_text(); }

int MsgBox(const std::string& prompt, int buttons, const std::string& title) {
    const std::string& caption = title.empty() ? App.Title : title;
    return win32::MessageBoxA(0, prompt.c_str(), caption.c_str(), static_cast<win32::UINT>(buttons));
}

// A CR directly followed by LF folds with it into one blank, and any other CR or LF becomes a
// blank: "a\r\nb\nc" gives "a b c". The line goes to stderr before the box is shown.
int FatalMsgBox(const std::string& prompt, int buttons, const std::string& title) {
    const std::string& caption = title.empty() ? App.Title : title;
    std::string line = caption + ": ";
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        if (prompt[i] == '\r' && i + 1 < prompt.size() && prompt[i + 1] == '\n') continue;
        line.push_back(prompt[i] == '\r' || prompt[i] == '\n' ? ' ' : prompt[i]);
    }
    // The title may come from the environment: what is left of control characters is escaped.
    line = "orvelanto: " + platform::printable(line) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return MsgBox(prompt, buttons, caption);
}

// The flag is set before the process ends, so any event raised in the meantime is dropped by
// raise_event.
void End() {
    detail::registry().ended = true;
    win32::ExitProcess(0);
}

// With no form loaded it returns 0 without entering the loop. A zero from GetMessageA means
// WM_QUIT, whose wParam becomes the exit status.
int run_message_loop() {
    if (!detail::any_form_loaded()) return 0;
    win32::MSG msg;
    for (;;) {
        const win32::BOOL got = win32::GetMessageA(&msg, 0, 0, 0);
        if (got == 0) return msg.wParam;
        if (got < 0) return 1;  // the display is gone: nothing more can arrive
        win32::TranslateMessage(&msg);
        win32::DispatchMessageA(&msg);
    }
}

// The ended flag is set before unhandled_error runs, so no later event handler runs. Exceptions
// other than Error pass through this function unchanged.
void raise_event(const std::function<void()>& handler) {
    if (detail::registry().ended || !handler) return;
    try {
        handler();
    } catch (const Error& error) {
        detail::registry().ended = true;
        unhandled_error(error);
    }
}

}  // namespace toolkit
