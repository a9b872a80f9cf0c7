// Shared inside the X11 side of the backend only (the x11_* files): the display connection, the X error
// trap, atoms, and the functions its files call in one another. What needs no X (window records, the
// queue, timers, procedures) is in core.h.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core.h"
#include "platform/win32.h"

namespace platform::x11 {

// ---- Display (x11_display.cpp) ----------------------------------------------------------------------------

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

// ---- Windows (x11_window.cpp) ---------------------------------------------------------------------------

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

// ---- The window manager (x11_wm.cpp) ---------------------------------------------------------------------

// _NET_WM_NAME (UTF-8) and WM_NAME (Latin-1 when the title fits, else UTF-8) of any window.
void set_title_properties(Window w, const std::string& title);
// The title of any window as UTF-8: _NET_WM_NAME, else WM_NAME. The caller holds a trap.
bool read_title(Window w, std::string* title);
bool read_net_name(Window w, std::string* title);
// WM_NAME as UTF-8, whatever its encoding. The caller holds a trap.
bool read_wm_name(Window w, std::string* title);
// The window has WM_STATE: it is a client window that a window manager manages.
bool has_wm_state(Window w);
// A window manager runs (it announces itself through _NET_SUPPORTING_WM_CHECK).
bool wm_running();
// WM_NORMAL_HINTS of a managed window: position and size; a fixed size unless WS_THICKFRAME.
void set_size_hints(const WindowData& w);
// Class, protocols, hints, process, type, transient owner, size, decorations and state of a new top-level
// window.
void set_top_level_properties(WindowData& w);
// Asks a window manager, if one runs, to activate the window.
void ask_wm_to_activate(Window w);

// ---- The window tree and the search (x11_find.cpp) -------------------------------------------------------

// XQueryTree in one place: the window's parent, its children (bottom of the stacking order first) and the
// root; any may be nullptr. False when the window is gone; the caller holds a trap where it may vanish.
bool query_tree(Window w, Window* parent, std::vector<Window>* children = nullptr, Window* root_window = nullptr);
// The children, bottom first; none when the window is gone.
std::vector<Window> children_of(Window w);

// ---- Topmost windows (x11_topmost.cpp) -----------------------------------------------------------------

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

// ---- Focus (x11_focus.cpp) ---------------------------------------------------------------------------------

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

// ---- Input (x11_input.cpp): events turned into messages ----------------------------------------------------

void handle_key(XKeyEvent& ev, bool press);
void handle_button(XButtonEvent& ev, bool press);
void handle_motion(XMotionEvent& ev);

// ---- Device contexts (x11_draw.cpp) ------------------------------------------------------------------------

// The window of one of our device contexts, 0 when the handle names none (for the GL side).
Window dc_window(win32::HDC dc);
// The window goes away: its device context, GC and Xft drawable too.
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

// ---- GL (x11_gl.cpp) ---------------------------------------------------------------------------------------

// The palette selected into a device context, nullptr when there is none.
const win32::LOGPALETTE* selected_palette(win32::HDC dc);
// A device context goes away with its window; the GL side forgets it.
void forget_gl_device_context(win32::HDC dc);

}  // namespace platform::x11
