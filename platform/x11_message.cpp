// Window procedures, the message queue, X events turned into messages, messages between processes, paint
// requests and timers.
//
// Order of retrieval: posted messages and input in arrival order; then WM_QUIT; then WM_PAINT; then WM_TIMER.
// Sent messages (and the focus, size and destroy notices, which the original platform sends) run at once.
#include <poll.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <deque>
#include <optional>
#include <unordered_map>

#include "platform/impl.h"
#include "platform/x11_internal.h"

namespace platform::x11 {

using namespace win32;

namespace {

// Timers read the clock of the table (QueryUnbiasedInterruptTime), so a test can move it.
using TimerClock = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;  // 100 ns units
// The original platform's clock tick is 1/64 s, and a timer never runs faster.
constexpr TimerClock kMinTimerInterval = std::chrono::microseconds(15625);
constexpr LONG kProcHandleBase = 0x00010000;

struct Timer {
    HWND hwnd = 0;
    std::uintptr_t id = 0;
    TimerClock interval{};
    TimerClock due{};
    bool ready = false;  // fell due and waits to be retrieved
    TIMERPROC proc = nullptr;
};

struct MessageState {
    std::deque<MSG> queue;
    bool quit = false;
    int quit_code = 0;
    std::vector<Timer> timers;
    std::uintptr_t next_thread_timer = 0x7FFF0000;
    std::vector<WNDPROC> procs;
    bool focus_dirty = false;
};

MessageState& state() {
    static MessageState s;
    return s;
}

TimerClock clock_now() {
    ULONGLONG now = 0;
    win32::QueryUnbiasedInterruptTime(&now);
    return TimerClock(static_cast<std::int64_t>(now));
}

DWORD tick_ms() { return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(clock_now()).count()); }

WNDPROC resolve(LONG handle) {
    const auto& procs = state().procs;
    const long index = static_cast<long>(handle) - kProcHandleBase;
    if (index < 0 || index >= static_cast<long>(procs.size())) return nullptr;
    return procs[static_cast<std::size_t>(index)];
}

// The atom that names a message travelling between processes.
Atom message_atom(UINT msg) {
    if (msg == WM_CLOSE) return atom("WM_CLOSE");
    char name[32];
    std::snprintf(name, sizeof name, "WIN32_MSG_%04X", msg);
    return atom(name);
}

// To another process's window: a ClientMessage with no event mask, which X delivers to the window's
// creator. data.l[3] tells a sent message (run at once there) from a posted one (queued there).
bool send_remote(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool posted) {
    Display* dpy = display();
    if (dpy == nullptr || hwnd == 0) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = to_window(hwnd);
    ev.xclient.message_type = message_atom(msg);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(msg);
    ev.xclient.data.l[1] = wParam;
    ev.xclient.data.l[2] = lParam;
    ev.xclient.data.l[3] = posted ? 0 : 1;
    ErrorTrap trap;
    Status ok = XSendEvent(dpy, to_window(hwnd), False, NoEventMask, &ev);
    return ok != 0 && !trap.failed();
}

bool showing(HWND hwnd) {
    for (int depth_guard = 0; depth_guard < 256; ++depth_guard) {
        WindowData* w = own(hwnd);
        if (w == nullptr) return true;  // the chain left our windows: a host window, shown as far as we know
        if (!w->visible) return false;
        if (w->parent == 0) return true;
        hwnd = w->parent;
    }
    return false;
}

void handle_client_message(XClientMessageEvent& ev) {
    const HWND hwnd = to_hwnd(ev.window);
    if (own(hwnd) == nullptr || ev.format != 32) return;
    if (ev.message_type == atom("WM_PROTOCOLS")) {
        if (static_cast<Atom>(ev.data.l[0]) == atom("WM_DELETE_WINDOW")) post_own(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    const UINT msg = static_cast<UINT>(ev.data.l[0]);
    if (ev.message_type != message_atom(msg)) return;
    const auto wParam = static_cast<WPARAM>(ev.data.l[1]);
    const auto lParam = static_cast<LPARAM>(ev.data.l[2]);
    if (ev.data.l[3] == 1)
        send_own(hwnd, msg, wParam, lParam);
    else
        post_own(hwnd, msg, wParam, lParam);
}

void handle_configure(XConfigureEvent& ev) {
    const HWND hwnd = to_hwnd(ev.window);
    WindowData* w = own(hwnd);
    if (w == nullptr || ev.serial < w->config_serial) return;  // answers an older request of ours
    if (!w->managed() && !ev.send_event) {
        w->x = ev.x;
        w->y = ev.y;
    }
    const int width = static_cast<unsigned>(ev.width) == x_extent(w->width) ? w->width : ev.width;
    const int height = static_cast<unsigned>(ev.height) == x_extent(w->height) ? w->height : ev.height;
    if (width == w->width && height == w->height) return;
    w->width = width;
    w->height = height;
    send_own(hwnd, WM_SIZE, 0, MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
}

void handle_event(XEvent& ev) {
    MessageState& s = state();
    if (note_root_event(ev)) return;
    switch (ev.type) {
        case Expose:
            if (WindowData* w = own(to_hwnd(ev.xexpose.window))) w->paint_pending = true;
            break;
        case ConfigureNotify: handle_configure(ev.xconfigure); break;
        case MapNotify:
            if (WindowData* w = own(to_hwnd(ev.xmap.window))) {
                w->mapped = true;
                on_window_mapped();
            }
            break;
        case UnmapNotify:
            if (WindowData* w = own(to_hwnd(ev.xunmap.window))) w->mapped = false;
            break;
        case DestroyNotify: destroy_own(to_hwnd(ev.xdestroywindow.window), true); break;
        case FocusIn:
        case FocusOut: s.focus_dirty = true; break;
        case KeyPress: handle_key(ev.xkey, true); break;
        case KeyRelease: handle_key(ev.xkey, false); break;
        case ButtonPress: handle_button(ev.xbutton, true); break;
        case ButtonRelease: handle_button(ev.xbutton, false); break;
        case MotionNotify: handle_motion(ev.xmotion); break;
        case ClientMessage: handle_client_message(ev.xclient); break;
        case MappingNotify: XRefreshKeyboardMapping(&ev.xmapping); break;
        default: break;
    }
}

// Turns every X event that has arrived into messages.
void pump() {
    Display* dpy = display();
    if (dpy == nullptr) return;
    MessageState& s = state();
    watch_root_for_topmost();
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        handle_event(ev);
    }
    if (s.focus_dirty) {
        s.focus_dirty = false;
        refresh_focus();
    }
    apply_pending_focus();
    restack_topmost_if_covered();
}

struct Filter {
    HWND hwnd;
    UINT lo, hi;
    bool operator()(HWND h, UINT msg) const {
        if (hwnd != 0 && h != hwnd) return false;
        if (lo == 0 && hi == 0) return true;
        return msg >= lo && msg <= hi;
    }
};

MSG make_msg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = tick_ms();
    return m;
}

// The next message in retrieval order that passes the filter.
bool take(MSG* out, const Filter& match, bool remove) {
    MessageState& s = state();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!match(it->hwnd, it->message)) continue;
        *out = *it;
        if (remove) s.queue.erase(it);
        return true;
    }
    if (s.quit && match.hwnd == 0 && match(0, WM_QUIT)) {
        *out = make_msg(0, WM_QUIT, s.quit_code, 0);
        if (remove) s.quit = false;
        return true;
    }
    for (HWND h : own_windows()) {
        WindowData* w = own(h);
        if (w == nullptr || !w->paint_pending || !match(h, WM_PAINT) || !showing(h)) continue;
        *out = make_msg(h, WM_PAINT, 0, 0);
        if (remove) w->paint_pending = false;
        return true;
    }
    const TimerClock now = clock_now();
    Timer* best = nullptr;
    for (Timer& t : s.timers) {
        if (!t.ready && now >= t.due) t.ready = true;
        if (t.ready && match(t.hwnd, WM_TIMER) && (best == nullptr || t.due < best->due)) best = &t;
    }
    if (best == nullptr) return false;
    *out = make_msg(best->hwnd, WM_TIMER, static_cast<WPARAM>(best->id), 0);
    if (remove) {
        best->ready = false;
        best->due = now + best->interval;
    }
    return true;
}

// Blocks until an X event arrives or the next timer that passes the filter falls due. False when nothing
// can ever arrive (no display and no timer).
bool wait_for_input(const Filter& match) {
    MessageState& s = state();
    std::optional<TimerClock> next;
    for (const Timer& t : s.timers) {
        if (!t.ready && match(t.hwnd, WM_TIMER) && (!next || t.due < *next)) next = t.due;
    }
    timespec ts{};
    timespec* timeout = nullptr;
    if (next) {
        const TimerClock wait = std::max(TimerClock::zero(), *next - clock_now());
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        ts.tv_sec = static_cast<time_t>(ns / 1000000000);
        ts.tv_nsec = static_cast<long>(ns % 1000000000);
        timeout = &ts;
    }
    Display* dpy = display();
    if (dpy == nullptr) {
        if (timeout == nullptr) return false;
        while (nanosleep(timeout, timeout) != 0 && errno == EINTR) {
        }
        return true;
    }
    XFlush(dpy);
    if (XEventsQueued(dpy, QueuedAlready) > 0) return true;
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    ppoll(&pfd, 1, timeout, nullptr);
    return true;
}

}  // namespace

LRESULT send_own(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowData* w = own(hwnd);
    if (w == nullptr) return 0;
    WNDPROC proc = resolve(w->proc);
    return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
}

void post_own(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& queue = state().queue;
    if (msg == WM_MOUSEMOVE) {
        // At most one mouse move waits, and it carries the latest position.
        queue.erase(std::remove_if(queue.begin(), queue.end(), [](const MSG& m) { return m.message == WM_MOUSEMOVE; }),
                    queue.end());
    }
    queue.push_back(make_msg(hwnd, msg, wParam, lParam));
}

void purge_queue(HWND hwnd) {
    auto& queue = state().queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const MSG& m) { return m.hwnd == hwnd; }), queue.end());
}

void drop_timers(HWND hwnd) {
    auto& timers = state().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 timers.end());
}

}  // namespace platform::x11

namespace platform::impl {

using namespace x11;

LONG ProcHandle(WNDPROC proc) {
    if (proc == nullptr) return 0;
    auto& procs = state().procs;
    auto it = std::find(procs.begin(), procs.end(), proc);
    if (it == procs.end()) it = procs.insert(procs.end(), proc);
    return kProcHandleBase + static_cast<LONG>(it - procs.begin());
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    WindowData* w = own(hwnd);
    if (w == nullptr) return 0;
    LONG old = 0;
    switch (index) {
        case GWL_WNDPROC:
            if (resolve(value) == nullptr) return 0;
            old = w->proc;
            w->proc = value;
            return old;
        case GWL_STYLE:
            old = static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0));
            w->style = static_cast<DWORD>(value) & ~WS_VISIBLE;
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->exstyle);
            w->exstyle = static_cast<DWORD>(value);
            if (w->parent == 0) {
                w->topmost = (w->exstyle & WS_EX_TOPMOST) != 0;
                apply_wm_state(*w);
            }
            return old;
        default: return 0;
    }
}

LONG GetWindowLongA(HWND hwnd, int index) {
    WindowData* w = own(hwnd);
    if (w == nullptr) return 0;
    switch (index) {
        case GWL_WNDPROC: return w->proc;
        case GWL_STYLE: return static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0));
        case GWL_EXSTYLE: return static_cast<LONG>(w->exstyle | (w->topmost ? WS_EX_TOPMOST : 0));
        default: return 0;
    }
}

LRESULT CallWindowProcA(LONG prev, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = resolve(prev);
    return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CLOSE) win32::DestroyWindow(hwnd);
    return 0;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
    if (msg == nullptr) return -1;
    const Filter match{hwnd, lo, hi};
    for (;;) {
        // Waiting for a window that is gone (or never was ours) would never end.
        if (hwnd != 0 && own(hwnd) == nullptr) return -1;
        pump();
        if (take(msg, match, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        if (!wait_for_input(match)) {
            // No display and nothing that could ever arrive: end the loop as WM_QUIT would.
            *msg = make_msg(0, WM_QUIT, 0, 0);
            return FALSE;
        }
    }
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    if (msg == nullptr) return FALSE;
    pump();
    return take(msg, Filter{hwnd, lo, hi}, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        // The key's character travels in bits 16-23 of lParam (see x11_input.cpp).
        const auto ch = static_cast<WPARAM>((static_cast<std::uint32_t>(msg->lParam) >> 16) & 0xFF);
        if (ch != 0) state().queue.push_front(make_msg(msg->hwnd, WM_CHAR, ch, msg->lParam));
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || (msg->hwnd == 0 && msg->message != WM_TIMER)) return 0;
    if (msg->message == WM_TIMER) {
        for (const Timer& t : state().timers) {
            if (t.hwnd == msg->hwnd && t.id == static_cast<std::uintptr_t>(static_cast<std::uint32_t>(msg->wParam)) &&
                t.proc != nullptr) {
                TIMERPROC proc = t.proc;
                proc(msg->hwnd, WM_TIMER, t.id, msg->time);
                return 0;
            }
        }
    }
    return send_own(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (own(hwnd) != nullptr) return send_own(hwnd, msg, wParam, lParam);
    send_remote(hwnd, msg, wParam, lParam, false);
    return 0;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == 0 || own(hwnd) != nullptr) {
        post_own(hwnd, msg, wParam, lParam);
        return TRUE;
    }
    return send_remote(hwnd, msg, wParam, lParam, true) ? TRUE : FALSE;
}

void PostQuitMessage(int code) {
    MessageState& s = state();
    s.quit = true;
    s.quit_code = code;
}

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT ms, TIMERPROC proc) {
    MessageState& s = state();
    if (hwnd != 0 && own(hwnd) == nullptr) return 0;
    if (hwnd == 0) id = s.next_thread_timer++;
    const TimerClock interval = std::max<TimerClock>(std::chrono::milliseconds(ms), kMinTimerInterval);
    auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == s.timers.end()) it = s.timers.insert(s.timers.end(), Timer{});
    it->hwnd = hwnd;
    it->id = id;
    it->interval = interval;
    it->due = clock_now() + interval;
    it->ready = false;
    it->proc = proc;
    return id != 0 ? id : 1;
}

BOOL QueryUnbiasedInterruptTime(ULONGLONG* time) {
    if (time == nullptr) return FALSE;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    *time = static_cast<ULONGLONG>(ts.tv_sec) * 10'000'000u + static_cast<ULONGLONG>(ts.tv_nsec) / 100u;
    return TRUE;
}

BOOL KillTimer(HWND hwnd, std::uintptr_t id) {
    auto& timers = state().timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end()) return FALSE;
    timers.erase(it);
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    if (hwnd == 0) {
        for (HWND h : own_windows()) own(h)->paint_pending = true;
        return TRUE;
    }
    if (WindowData* w = own(hwnd)) {
        w->paint_pending = true;
        return TRUE;
    }
    Display* dpy = display();
    if (dpy == nullptr) return FALSE;
    ErrorTrap trap;
    XClearArea(dpy, to_window(hwnd), 0, 0, 0, 0, True);
    return trap.failed() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    WindowData* w = own(hwnd);
    if (w == nullptr) return FALSE;
    if (w->paint_pending && showing(hwnd)) {
        w->paint_pending = false;
        send_own(hwnd, WM_PAINT, 0, 0);
    }
    return TRUE;
}

}  // namespace platform::impl
