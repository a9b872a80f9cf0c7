// What the backend keeps that needs no X server: the records of this process's windows (windows.cpp),
// window procedures and their handles (procs.cpp), the message queue (queue.cpp) and timers (timers.cpp),
// all held in one state (core()) that terminate resets. Shared inside the backend only. No Xlib here: the
// display's side (the x11_* files) is reached through the few functions declared at the end, whose
// parameters carry no X types.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32.h"

namespace platform {

// ---- Windows of this process (windows.cpp) -------------------------------------------------------------

struct WindowData {
    win32::HWND hwnd = 0;
    win32::LONG proc = 0;  // procedure handle (ProcHandle)
    win32::DWORD style = 0;
    win32::DWORD exstyle = 0;
    win32::HWND parent = 0;  // 0 for a top-level window; may be another process's window after SetParent
    win32::HWND owner = 0;   // top-level windows: the owner given at creation (WM_TRANSIENT_FOR)
    bool override_redirect = false;
    bool managed() const { return parent == 0 && !override_redirect; }
    // A top-level window kept above others: WS_EX_TOPMOST, which SetWindowPos and SetWindowLongA change.
    bool topmost() const { return parent == 0 && (exstyle & win32::WS_EX_TOPMOST) != 0; }
    bool visible = false;  // our own show/hide flag (WS_VISIBLE)
    bool mapped = false;   // the last MapNotify/UnmapNotify seen
    bool paint_pending = false;
    bool maximized = false;
    bool destroying = false;          // WM_DESTROY has been sent
    unsigned long config_serial = 0;  // request serial of our last resize: older ConfigureNotify are stale
    int x = 0, y = 0;                 // in the parent's client area
    int width = 0, height = 0;        // the client size we report; X needs at least 1x1, so 0 stays 0 here
    std::string title;                // UTF-8
    win32::HDC dc = 0;                // its device context once GetDC made one (the drawing side keeps the rest)
};

// Our record of a window, or nullptr when the window is not one of ours (or is gone).
WindowData* own(win32::HWND hwnd);
bool is_own_window(win32::HWND hwnd);
// Our windows in creation order.
const std::vector<win32::HWND>& own_windows();
// A new record, last in creation order.
WindowData& add_own(win32::HWND hwnd);
// Drops the record (the window is gone).
void erase_own(win32::HWND hwnd);
// The own top-level window that holds `hwnd` (following our parent links), or 0 when the chain leaves
// this process's windows.
win32::HWND own_top_level(win32::HWND hwnd);
// Own windows below `hwnd`, parents before children.
std::vector<win32::HWND> own_descendants(win32::HWND hwnd);
// Shown as far as our records tell: the window and each own parent up the chain visible. A chain that
// leaves our windows (a host's window) counts as shown.
bool showing(win32::HWND hwnd);

// ---- Window procedures (procs.cpp) -------------------------------------------------------------------------

// The procedure behind a handle of ProcHandle, nullptr for none.
win32::WNDPROC resolve_proc(win32::LONG handle);
// Runs the window procedure of our window now (a sent message); 0 when the window is not ours.
win32::LRESULT send_own(win32::HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam);

// ---- Timers (timers.cpp) ------------------------------------------------------------------------------------

// Timers read the clock of the table (QueryUnbiasedInterruptTime), so a test can move it.
using TimerClock = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;  // 100 ns units
TimerClock clock_now();
// Message times: the same clock in milliseconds.
win32::DWORD tick_ms();

// Which messages a GetMessageA / PeekMessageA call takes: a window (0: any) and a range of messages
// (0, 0: all).
struct MessageFilter {
    win32::HWND hwnd = 0;
    win32::UINT lo = 0, hi = 0;
    bool operator()(win32::HWND h, win32::UINT msg) const {
        if (hwnd != 0 && h != hwnd) return false;
        if (lo == 0 && hi == 0) return true;
        return msg >= lo && msg <= hi;
    }
};
// The WM_TIMER of the earliest timer that has fallen due and passes the filter; with `remove`, that timer
// starts its next interval.
bool take_timer(const MessageFilter& match, bool remove, win32::MSG* out);
// When the next timer that passes the filter and does not wait yet falls due; none when there is none.
std::optional<TimerClock> next_timer_due(const MessageFilter& match);
// The procedure given to SetTimer for this timer, nullptr for none.
win32::TIMERPROC timer_proc(win32::HWND hwnd, std::uintptr_t id);
void drop_timers(win32::HWND hwnd);

// ---- The message queue (queue.cpp) ---------------------------------------------------------------------------
//
// Order of retrieval: posted messages and input in arrival order; then WM_QUIT; then WM_PAINT; then WM_TIMER.

// Appends to the queue of posted messages and input. A WM_MOUSEMOVE replaces the one waiting, if any.
void post_own(win32::HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam);
// Drops everything queued for the window (it is being destroyed).
void purge_queue(win32::HWND hwnd);
// Calls `seen` with each posted message still waiting, oldest first.
void for_each_posted(const std::function<void(const win32::MSG&)>& seen);

// ---- The core's state ------------------------------------------------------------------------------------------

struct Timer {
    win32::HWND hwnd = 0;
    std::uintptr_t id = 0;
    TimerClock interval{};
    TimerClock due{};
    bool ready = false;  // fell due and waits to be retrieved
    win32::TIMERPROC proc = nullptr;
};

// Everything the core keeps, from the first call to terminate (then as new, but for `lasting`).
struct Core {
    // Windows of this process (windows.cpp).
    struct Records {
        std::unordered_map<win32::HWND, std::unique_ptr<WindowData>> windows;
        std::vector<win32::HWND> order;  // creation order
    } records;

    // The message queue (queue.cpp).
    struct Queue {
        std::deque<win32::MSG> posted;
        bool quit = false;
        int quit_code = 0;
    } queue;

    // Timers (timers.cpp).
    std::vector<Timer> timers;

    // What terminate keeps: a procedure keeps its handle for the life of the process (procs.cpp), and a
    // thread timer's id is never given twice (timers.cpp).
    struct Lasting {
        std::vector<win32::WNDPROC> procs;  // the procedure of handle kProcHandleBase + index
        std::uintptr_t next_thread_timer = 0x7FFF0000;
    } lasting;
};

// The one state. Never destroyed: a program's static objects may still destroy their windows while the
// process exits.
Core& core();
// The state as new, but for what it keeps for the life of the process (terminate, once the display's side
// has destroyed this process's windows).
void reset_core();

// ---- The display's side, for the core (x11_*.cpp) --------------------------------------------------------------

namespace x11 {
// Turns every X event that has arrived into messages, then does what they leave to do (the focus, the
// topmost windows); with `read_connection` false, only the latter (x11_message.cpp).
void read_events(bool read_connection = true);
// False after a wait that found nothing to read, while no request has been made since: whatever came
// since still lies unread in the connection, where the next wait sees it at once (x11_message.cpp).
bool may_hold_unread_events();
// Waits until an X event arrives or `timeout` passes (nullptr: no limit). False at once, without waiting,
// when there is no display (x11_message.cpp).
bool wait_for_events(const timespec* timeout);
// A message to another process's window (x11_message.cpp); false when it could not be sent.
bool send_to_other_process(win32::HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam, bool posted);
// Asks the server to expose another process's window again (x11_message.cpp); false when it is gone.
bool invalidate_other_window(win32::HWND hwnd);
// _NET_WM_STATE of a top-level window from its record: above, skip taskbar/pager, maximized (x11_wm.cpp).
void apply_wm_state(WindowData& w);
// The characters a key press typed, as Unicode code points, at most this many (x11_input.cpp).
constexpr std::size_t max_typed = 8;
// Takes, once, what the key press of this WM_KEYDOWN lParam typed into `out`; returns how many.
std::size_t take_typed(win32::LPARAM key_down, char32_t (&out)[max_typed]);
}  // namespace x11

}  // namespace platform
