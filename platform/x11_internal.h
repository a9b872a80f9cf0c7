// Shared inside the X11 side of the backend only (the x11_* files): all its state in one struct with a
// start and an end, the display connection, the X error trap, atoms, and the functions its files call in
// one another. What needs no X (window records, the queue, timers, procedures) is in core.h.
#pragma once

#include <GL/glx.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core.h"
#include "platform/win32.h"

namespace platform::x11 {

class ErrorTrap;
struct MessageBoxDialog;  // x11_msgbox.cpp
struct PasswordDialog;    // x11_password.cpp

// ---- The state ----------------------------------------------------------------------------------------------

// The atoms the backend uses, interned together in one round trip when the display opens. (WM_CLOSE names
// that message when it travels between processes; other messages get WIN32_MSG_xxxx atoms on first use.)
#define ORV_X11_ATOMS(A)                                           \
    A(wm_protocols, "WM_PROTOCOLS")                                \
    A(wm_delete_window, "WM_DELETE_WINDOW")                        \
    A(wm_state, "WM_STATE")                                        \
    A(wm_close, "WM_CLOSE")                                        \
    A(utf8_string, "UTF8_STRING")                                  \
    A(compound_text, "COMPOUND_TEXT")                              \
    A(net_wm_name, "_NET_WM_NAME")                                 \
    A(net_wm_pid, "_NET_WM_PID")                                   \
    A(net_wm_icon, "_NET_WM_ICON")                                 \
    A(net_wm_window_type, "_NET_WM_WINDOW_TYPE")                   \
    A(net_wm_window_type_normal, "_NET_WM_WINDOW_TYPE_NORMAL")     \
    A(net_wm_window_type_dialog, "_NET_WM_WINDOW_TYPE_DIALOG")     \
    A(net_wm_state, "_NET_WM_STATE")                               \
    A(net_wm_state_above, "_NET_WM_STATE_ABOVE")                   \
    A(net_wm_state_fullscreen, "_NET_WM_STATE_FULLSCREEN")         \
    A(net_wm_state_skip_taskbar, "_NET_WM_STATE_SKIP_TASKBAR")     \
    A(net_wm_state_skip_pager, "_NET_WM_STATE_SKIP_PAGER")         \
    A(net_wm_state_maximized_vert, "_NET_WM_STATE_MAXIMIZED_VERT") \
    A(net_wm_state_maximized_horz, "_NET_WM_STATE_MAXIMIZED_HORZ") \
    A(net_active_window, "_NET_ACTIVE_WINDOW")                     \
    A(net_supporting_wm_check, "_NET_SUPPORTING_WM_CHECK")         \
    A(motif_wm_hints, "_MOTIF_WM_HINTS")

struct Atoms {
#define ORV_X11_ATOM_MEMBER(member, name) Atom member = None;
    ORV_X11_ATOMS(ORV_X11_ATOM_MEMBER)
#undef ORV_X11_ATOM_MEMBER
};

// A window's device context on the X side: its GC and Xft drawable, made on first use (x11_draw.cpp).
struct WindowDC {
    win32::HWND hwnd = 0;
    GC gc = nullptr;
    XftDraw* xft = nullptr;
};

// One of the screen's GLX framebuffer configurations as a pixel format (x11_gl.cpp). Its id is read with
// the list, its visual and the rest only when something needs them.
struct PixelFormat {
    GLXFBConfig config = nullptr;
    int id = 0;  // GLX_FBCONFIG_ID
    bool visual_read = false;
    bool described = false;  // every field below has been read
    VisualID visual = 0;
    bool window_capable = false;
    bool renderable = false;
    int level = 0;
    int render_type = 0;  // GLX_RGBA_BIT / GLX_COLOR_INDEX_BIT
    int caveat = GLX_NONE;
    int samples = 0;
    win32::PIXELFORMATDESCRIPTOR pfd;
};

// What GL keeps of a device context: its pixel format and palette (x11_gl.cpp).
struct GlDeviceContext {
    int format = 0;
    win32::HPALETTE palette = 0;
};

struct GlContext {
    GLXContext glx = nullptr;
    int format = 0;
};

// Handles this side hands out. They are never given twice in a process, not even after terminate, so a
// handle kept from before cannot name something new.
struct Handles {
    win32::HDC next_dc = 0x00DC0001;
    win32::HGLRC next_context = 0x00010001;
    win32::HPALETTE next_palette = 0x00020001;
};

// The characters one key press typed, as Unicode code points (x11_input.cpp).
struct TypedText {
    std::array<char32_t, max_typed> chars{};
    std::size_t count = 0;
};

// Everything the X11 side keeps, from init (the display opens, on first use) to terminate (everything let
// go, the display closed, and this struct as new, so that init can run again).
struct State {
    // The connection (x11_display.cpp).
    bool tried = false;  // init ran (the display may still have failed to open)
    bool named = false;  // $DISPLAY was set (perhaps empty)
    std::string name;    // the display asked for
    Display* dpy = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    int dpi = 96;
    bool xfixes = false;
    Atoms atoms;
    XErrorHandler previous_error_handler = nullptr;
    XIOErrorHandler previous_io_error_handler = nullptr;
    ErrorTrap* innermost_trap = nullptr;
    // Traps that ended before the server answered every request made inside them: the serials of those
    // requests, [first, end). An error of one of them that comes later was expected and says nothing.
    std::vector<std::pair<unsigned long, unsigned long>> ended_traps;
    std::vector<std::tuple<int, int, int>> reported_errors;  // error, request, minor: each said once

    // Events and messages between processes (x11_message.cpp).
    bool focus_dirty = false;  // a FocusIn/FocusOut arrived: look at the focus once the events are read
    std::unordered_map<win32::UINT, Atom> message_atoms;  // WIN32_MSG_xxxx, interned on first use
    // A wait that ended with nothing to read: the serial of the next request then. While no request has
    // been made since (none whose reply could have brought events along), whatever came since still lies
    // unread in the connection, where the next wait sees it at once.
    std::optional<unsigned long> quiet_since;
    // The serial of the next request when read_events last flushed and read everything: while no request
    // has been made since, a wait needs neither to flush nor to read before it sleeps.
    std::optional<unsigned long> drained_at;

    // The window manager (x11_wm.cpp): looked for once, then followed through the root's PropertyNotify
    // and the check window's DestroyNotify.
    struct {
        bool followed = false;
        Window check = None;  // the window named by _NET_SUPPORTING_WM_CHECK; None: no window manager runs
    } wm;

    // Topmost windows (x11_topmost.cpp).
    struct Other {
        bool classified = false;  // whether it is on top in X terms has been read
        bool peer = false;        // a topmost peer: left above ours
        int restacks = 0;         // times ours went back above it since it was mapped
    };
    struct {
        bool selected = false;  // SubstructureNotifyMask on the root
        bool look = false;      // something may have gone above our topmost windows
        // Other programs' windows (children of the root) that have stood above our topmost windows,
        // forgotten when they are unmapped, mapped again or destroyed.
        std::unordered_map<Window, Other> others;
    } topmost;

    // Focus (x11_focus.cpp).
    struct {
        win32::HWND focus = 0;    // our window with the keyboard focus
        win32::HWND active = 0;   // our top-level window that holds it
        win32::HWND pending = 0;  // focus to give once this window is viewable
        bool check = false;       // something changed that may let the pending focus through
    } focus;

    // Input (x11_input.cpp).
    std::array<bool, 256> keys_down{};
    int cursor_count = 0;  // ShowCursor's display counter; the pointer is hidden while it is below 0

    // Text input (x11_input.cpp): the input method, opened on the first key press, and an input context
    // for each of our windows that a key press reached; what each key press typed waits in `typed` until
    // TranslateMessage takes it (the slot travels in bits 16-23 of the key message's lParam; 0 is none).
    struct {
        bool opened = false;  // the input method was asked for (XIM may still be nullptr: none could open)
        XIM im = nullptr;
        bool own_method = false;     // Xlib's own method, no server: a key it takes never comes back
        unsigned composing_key = 0;  // the key code that ended a compose sequence, for the text it made
        std::unordered_map<Window, XIC> contexts;
        XIC focused = nullptr;  // the context that holds the input method's focus
        std::array<TypedText, 256> typed{};
        std::uint8_t last = 0;  // the slot filled last
    } text;

    // Device contexts and text (x11_draw.cpp).
    std::unordered_map<win32::HDC, WindowDC> dcs;
    std::map<std::tuple<std::string, long, bool, bool>, XftFont*> fonts;  // face, size x100, bold, italic
    // On a screen with a colormap: the pixel given to each colour drawn.
    std::unordered_map<win32::COLORREF, unsigned long> colormap_pixels;

    // GL (x11_gl.cpp).
    bool formats_read = false;
    std::vector<PixelFormat> formats;  // every configuration of the screen, in the order of their ids
    std::map<win32::HDC, GlDeviceContext> gl_dcs;
    std::map<win32::HGLRC, GlContext> contexts;
    std::map<win32::HPALETTE, win32::LOGPALETTE> palettes;

    // Dialogs (x11_msgbox.cpp, x11_password.cpp).
    std::unordered_map<win32::HWND, MessageBoxDialog*> message_boxes;
    PasswordDialog* password_dialog = nullptr;

    Handles handles;
};

// The one state. Never destroyed: a program's static objects may still destroy their windows while the
// process exits.
State& state();

// ---- Display (x11_display.cpp) ----------------------------------------------------------------------------

// The display connection, opened on first use from $DISPLAY (init); nullptr when there is none (then
// every call gives its failure result). A lost connection ends the process with one line on standard
// error.
Display* display();
int screen();
Window root();
Visual* visual();  // the screen's default visual, which every window of ours uses
int depth();
int dpi();  // Xft.dpi rounded, else 96
bool has_xfixes();

// While a trap lives, X protocol errors of the requests made inside it are recorded instead of reported; an
// error belongs to the trap whose requests it answers (told by its serial), however late it arrives, so
// neither the start nor the end of a trap waits for the server. failed() waits (one XSync) only when a
// request made inside has not been answered yet; a request with a reply has been, once the reply is read.
// Traps nest; an error of a request made inside an inner trap goes to that one. An error outside any trap
// is a fault: it is reported on stderr, once per kind (error and request), with the request and the
// resource. So a request that may fail in normal use (a window of another program, or one that vanished)
// is made inside a trap.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // A request made inside failed; waits for the server only while one is unanswered.
    bool failed();
    // A request made inside failed, as far as the errors already read tell: never waits.
    bool failed_so_far() const { return code_ != 0; }
    int error_code() const { return code_; }

private:
    unsigned long first_ = 0;  // serial of the first request made inside
    int code_ = 0;
    ErrorTrap* outer_ = nullptr;
    friend int trap_handler(Display*, XErrorEvent*);
};

// The atoms (all None while there is no display).
inline const Atoms& atoms() { return state().atoms; }
// Selects on the root window what the window-manager watch and the topmost watch want.
void select_root_events();
// Closes the display and lets go of everything on it; state() is as new afterwards.
void terminate();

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
// A managed window's _NET_WM_STATE holds ABOVE or FULLSCREEN: the window manager keeps it above ordinary
// windows. The caller holds a trap.
bool wm_keeps_on_top(Window w);
// A window manager runs (it announces itself through _NET_SUPPORTING_WM_CHECK). Asked once; from then on
// note_wm_event keeps the answer.
bool wm_running();
// Takes the events that tell a window manager came or went.
void note_wm_event(const XEvent& ev);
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
// followed (the queue selects them before it reads events), and when one of them leaves an ordinary window
// of another program above ours, ours goes back above it. A window that is on top in X terms, or that has
// put itself back above ours twice, is a topmost peer and stays above (README, "Topmost windows"). Our own
// windows (a message box, framed or not) may stay above our topmost ones. No polling: only those events
// make us look.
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

// ---- Input (x11_input.cpp): events turned into messages ----------------------------------------------------

void handle_key(XKeyEvent& ev, bool press);
// XFilterEvent: true when the input method took the event, which is then not handled further.
bool filter_input(XEvent& ev);
// What one more key press types can be kept until TranslateMessage takes it: false while the text of every
// slot still waits in a key message (more key presses arrived than the program has translated).
bool room_for_key();
// The window goes away: its input context too.
void forget_input_context(Window w);
// Closes the input method and its contexts and wipes what was typed (terminate).
void close_input_method();
void handle_button(XButtonEvent& ev, bool press);
void handle_motion(XMotionEvent& ev);

// ---- Device contexts (x11_draw.cpp) ------------------------------------------------------------------------

// The window of one of our device contexts, 0 when the handle names none (for the GL side).
Window dc_window(win32::HDC dc);
// The window goes away: its device context, GC and Xft drawable too.
void free_dc(WindowData& w);
// The pixel of a colour on the screen: from the visual's masks on a true-colour screen, else a cell of the
// screen's colormap.
unsigned long pixel_of(win32::COLORREF color);
// Where a visual's colour mask starts: its lowest set bit, 0 for an empty mask.
inline int mask_shift(unsigned long mask) { return mask != 0 ? std::countr_zero(mask) : 0; }
// Closes the fonts opened for text (terminate).
void release_fonts();

// ---- Modal dialogs (x11_msgbox.cpp), for the message box and the password dialog ----------------------------

// A dialog's text as lines: a line ends at "\r\n", "\n" or "\r"; the last line may be empty.
std::vector<std::string> split_lines(const std::string& text);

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

// The screen's pixel formats, format n at [n - 1], listed on first use; nullptr when there is no display.
// Only their ids are read with the list.
std::vector<PixelFormat>* formats();
// Format n (from 1), described; nullptr when there is none.
const PixelFormat* format_at(int index);
// How well a described format serves a request for a window of `visual`: smaller is better, compared in
// order, the format's number last; nullopt when it cannot serve it at all. ChoosePixelFormat takes the
// best.
using FormatScore = std::array<int, 12>;
std::optional<FormatScore> score_format(const PixelFormat& f, int index, VisualID visual,
                                        const win32::PIXELFORMATDESCRIPTOR& request);
// ChoosePixelFormat's choice among `formats` for a window of `visual`: the best format's number (from 1), 0
// when none serves. Formats are described on the way, as they are looked at (a format already described
// needs nothing of `dpy`).
int choose_format(Display* dpy, std::vector<PixelFormat>& formats, VisualID visual,
                  const win32::PIXELFORMATDESCRIPTOR& request);
// Lets go of every GL context (terminate).
void release_gl();
// The palette selected into a device context, nullptr when there is none.
const win32::LOGPALETTE* selected_palette(win32::HDC dc);
// A device context goes away with its window; the GL side forgets it.
void forget_gl_device_context(win32::HDC dc, Window window);

}  // namespace platform::x11
