// Shared inside the X11 backend only: the display connection and the X error trap.
#pragma once

#include <X11/Xlib.h>

#include "platform/win32.h"

namespace platform::x11 {

// The display connection, opened on first use from $DISPLAY; nullptr when there is none (then every call
// gives its failure result). A lost connection ends the process with one line on standard error.
Display* display();
int screen();
Window root();

// While a trap lives, X protocol errors are recorded instead of reported. failed() syncs with the server
// first, so every request made inside the trap has been answered.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool failed();
    int error_code() const { return code_; }

private:
    int code_ = 0;
    ErrorTrap* outer_ = nullptr;
    friend int trap_handler(Display*, XErrorEvent*);
};

// The X window of a window handle (they are the same number) and back.
inline Window to_window(win32::HWND hwnd) { return static_cast<Window>(static_cast<std::uint32_t>(hwnd)); }
inline win32::HWND to_hwnd(Window w) { return static_cast<win32::HWND>(static_cast<std::uint32_t>(w)); }

// True when the window was created by this process (and has not been destroyed).
bool is_own_window(win32::HWND hwnd);

// The palette selected into a device context (x11_gl.cpp), nullptr when there is none.
const win32::LOGPALETTE* selected_palette(win32::HDC dc);

}  // namespace platform::x11

namespace platform {
struct Backend;
// The parts of the table that other files of the backend fill.
void fill_x11_gl(Backend& table);       // x11_gl.cpp: pixel formats, palettes, GL contexts, SwapBuffers
void fill_posix_files(Backend& table);  // files_posix.cpp: GetModuleFileNameA, GetDriveRootA
}  // namespace platform
