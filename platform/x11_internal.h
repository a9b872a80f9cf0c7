// Shared inside the X11 backend only: the display connection, the X error trap, the records this process
// keeps about its own windows, and the hooks between the backend's files.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace platform::x11 {

using Clock = std::chrono::steady_clock;

// ---- Display ----------------------------------------------------------------------------------------

// The display connection, opened on first use from $DISPLAY; nullptr when there is none (then every call
// gives its failure result). A lost connection ends the process with one line on standard error.
Display* display();
int screen();
Window root();
Visual* visual();  // the screen's default visual, which every window of ours uses
int depth();
int dpi();  // Xft.dpi rounded, else 96
bool has_xfixes();

// While a trap lives, X protocol errors are recorded instead of reported. failed() syncs with the server
// first, so every request made inside the trap has been answered. Traps nest; an error goes to the
// innermost one. Outside any trap errors are dropped silently.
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

// Atoms, interned once per connection.
Atom atom(const char* name);

// ---- Handles ------------------------------------------------------------------------------------------

// The X window of a window handle (they are the same number) and back.
inline Window to_window(win32::HWND hwnd) { return static_cast<Window>(static_cast<std::uint32_t>(hwnd)); }
inline win32::HWND to_hwnd(Window w) { return static_cast<win32::HWND>(static_cast<std::uint32_t>(w)); }

// ---- Windows of this process ---------------------------------------------------------------------------

// A window's device context: one for the window's life. Its GC and Xft drawable are made on first use.
struct WindowDC {
    win32::HDC handle = 0;
    win32::HWND hwnd = 0;
    GC gc = nullptr;
    struct _XftDraw* xft = nullptr;
};

struct WindowData {
    win32::HWND hwnd = 0;
    win32::LONG proc = 0;      // procedure handle (ProcHandle)
    win32::DWORD style = 0;
    win32::DWORD exstyle = 0;
    win32::HWND parent = 0;    // 0 for a top-level window; may be another process's window after SetParent
    win32::HWND owner = 0;     // top-level windows: the owner given at creation (WM_TRANSIENT_FOR)
    bool override_redirect = false;
    bool managed() const { return parent == 0 && !override_redirect; }
    bool visible = false;      // our own show/hide flag (WS_VISIBLE)
    bool mapped = false;       // the last MapNotify/UnmapNotify seen
    bool paint_pending = false;
    bool topmost = false;
    bool maximized = false;
    bool dialog = false;       // message boxes: _NET_WM_WINDOW_TYPE_DIALOG
    bool destroying = false;   // WM_DESTROY has been sent
    unsigned long config_serial = 0;  // request serial of our last resize: older ConfigureNotify are stale
    int x = 0, y = 0;          // in the parent's client area
    int width = 0, height = 0; // the client size we report; X needs at least 1x1, so 0 stays 0 here
    std::string title;         // UTF-8
    std::unique_ptr<WindowDC> dc;
};

// Our record of a window, or nullptr when the window is not one of ours (or is gone).
WindowData* own(win32::HWND hwnd);
bool is_own_window(win32::HWND hwnd);
// Our windows in creation order.
const std::vector<win32::HWND>& own_windows();
// The own top-level window that holds `hwnd` (following our parent links), or 0 when the chain leaves
// this process's windows.
win32::HWND own_top_level(win32::HWND hwnd);
// Own windows below `hwnd`, parents before children.
std::vector<win32::HWND> own_descendants(win32::HWND hwnd);

// Sends WM_DESTROY / WM_NCDESTROY and forgets the window and its own descendants; `x_destroyed` tells
// whether the X window is already gone (DestroyNotify) or must be destroyed here.
void destroy_own(win32::HWND hwnd, bool x_destroyed);

// The X window's size for our client size (X windows are at least 1x1).
inline unsigned x_extent(int v) { return v > 0 ? static_cast<unsigned>(v) : 1u; }
// Client size of any window from XGetGeometry (a size of 0 that we gave our window stays 0 although the X
// window is 1 pixel). False when the window does not exist.
bool client_size(win32::HWND hwnd, int* width, int* height);
// Viewable on the server (the window and all its ancestors mapped).
bool is_viewable(Window w);
// The window's attributes, asked under an error trap: false when there is no display or no such window.
bool window_attributes(Window w, XWindowAttributes* attrs);

// _NET_WM_STATE of a top-level window from its record (above, skip taskbar/pager, maximized).
void apply_wm_state(WindowData& w);
// Raises our topmost windows again so that they stay above a window that was just raised.
void keep_topmost_above();
// Other programs' windows: while a topmost window of ours is shown, the root window's structure events are
// followed (the queue selects them before it reads events), and when one of them leaves a window of
// another program above ours, ours goes back above it. Our own windows (a message box, framed or not) may
// stay above our topmost ones. No polling: only those events make us look.
void watch_root_for_topmost();
// Takes an event that the root window reported about one of its children; false for any other event.
bool note_root_event(const XEvent& ev);
// After the events are read: puts our topmost windows back above a visible window of another program
// that lies above them, when an event asked for a look.
void restack_topmost_if_covered();

// ---- Messages and focus -----------------------------------------------------------------------------------

// Runs the window procedure of our window now (a sent message); 0 when the window is not ours.
win32::LRESULT send_own(win32::HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam);
// Appends to the queue of posted messages and input. A WM_MOUSEMOVE replaces the one waiting, if any.
void post_own(win32::HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam);
// Drops everything queued for the window (it is being destroyed).
void purge_queue(win32::HWND hwnd);
void drop_timers(win32::HWND hwnd);

// Reads the X input focus and sends WM_ACTIVATE / WM_KILLFOCUS / WM_SETFOCUS for the changes since the
// last look.
void refresh_focus();
// Focus that waits for a window to become viewable (SetFocus on a window being mapped, activation on show).
// It is given from apply_pending_focus, which the queue runs after reading the X events.
void focus_when_viewable(win32::HWND hwnd);
void on_window_mapped();
void apply_pending_focus();
void forget_focus(win32::HWND hwnd);  // the window is going away
// The X input focus is on one of our windows, or on nobody's.
bool focus_is_ours_or_free();
win32::HWND tracked_focus();

// Input events (x11_input.cpp) -> messages.
void handle_key(XKeyEvent& ev, bool press);
void handle_button(XButtonEvent& ev, bool press);
void handle_motion(XMotionEvent& ev);

// ---- Device contexts ---------------------------------------------------------------------------------------

// The window of one of our device contexts, 0 when the handle names none (for the GL backend).
Window dc_window(win32::HDC dc);
void free_dc(WindowData& w);
unsigned long pixel_of(win32::COLORREF color);

// ---- Modal dialogs (x11_msgbox.cpp), for the message box and the password dialog ----------------------------

// A framed dialog window (_NET_WM_WINDOW_TYPE_DIALOG) of the given client size, centred on the screen and
// transient for `owner` when that is not 0; not shown yet. 0 on failure.
win32::HWND create_dialog(const char* title, int width, int height, win32::HWND owner, win32::WNDPROC proc);
// Shows the dialog and runs messages (other windows' too) until `done` turns true or the dialog is gone;
// a WM_QUIT that arrives meanwhile ends the loop and is posted again for the caller's loop. Destroys the
// dialog before it returns.
void run_dialog(win32::HWND hwnd, const bool& done);
// A push button: face, border and the label centred.
void draw_button(win32::HDC dc, const win32::RECT& r, const std::string& label, const win32::FontSpec& font,
                 bool pressed);

// x11_gl.cpp: the palette selected into a device context, nullptr when there is none.
const win32::LOGPALETTE* selected_palette(win32::HDC dc);
// x11_gl.cpp: a device context goes away with its window; the GL side forgets it.
void forget_gl_device_context(win32::HDC dc);

}  // namespace platform::x11

namespace platform {
// files_posix.cpp: a per-user path: $<env_name>, else $<xdg_env> (~/<home_default> when that is unset or
// relative), then "/orvelanto/<leaf>". Only absolute paths count: "" when there is none.
std::string user_path(const char* env_name, const char* xdg_env, const char* home_default, const char* leaf);
// Makes the folder (mode 0700 for each part it makes) and checks that it is a real folder of this user, no
// symbolic link, that no one else may write into. False when it is not.
bool private_folder(const std::string& path);
}  // namespace platform
