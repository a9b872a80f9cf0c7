// The message queue: posted messages and input, WM_QUIT, paint requests and timer ticks, retrieved in
// Win32's order (posted messages and input in arrival order; then WM_QUIT; then WM_PAINT; then WM_TIMER),
// and sent messages, which run at once. X events reach the queue from x11_message.cpp.
#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/core.h"
#include "platform/impl.h"

namespace platform {

using namespace win32;

namespace {

using Queue = Core::Queue;

Queue& queue() { return core().queue; }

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
bool take(MSG* out, const MessageFilter& match, bool remove) {
    Queue& q = queue();
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!match(it->hwnd, it->message)) continue;
        *out = *it;
        if (remove) q.posted.erase(it);
        return true;
    }
    if (q.quit && match.hwnd == 0 && match(0, WM_QUIT)) {
        *out = make_msg(0, WM_QUIT, q.quit_code, 0);
        if (remove) q.quit = false;
        return true;
    }
    for (HWND h : own_windows()) {
        WindowData* w = own(h);
        if (w == nullptr || !w->paint_pending || !match(h, WM_PAINT) || !showing(h)) continue;
        *out = make_msg(h, WM_PAINT, 0, 0);
        if (remove) w->paint_pending = false;
        return true;
    }
    return take_timer(match, remove, out);
}

// Blocks until an X event arrives or the next timer that passes the filter falls due. False when nothing
// can ever arrive (no display and no timer).
bool wait_for_input(const MessageFilter& match) {
    const std::optional<TimerClock> next = next_timer_due(match);
    timespec ts{};
    timespec* timeout = nullptr;
    if (next) {
        const TimerClock wait = std::max(TimerClock::zero(), *next - clock_now());
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        ts.tv_sec = static_cast<time_t>(ns / 1000000000);
        ts.tv_nsec = static_cast<long>(ns % 1000000000);
        timeout = &ts;
    }
    if (x11::wait_for_events(timeout)) return true;
    // No display: only a timer can still come.
    if (timeout == nullptr) return false;
    while (nanosleep(timeout, timeout) != 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace

void post_own(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& posted = queue().posted;
    if (msg == WM_MOUSEMOVE) {
        // At most one mouse move waits, and it carries the latest position.
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [](const MSG& m) { return m.message == WM_MOUSEMOVE; }),
                     posted.end());
    }
    posted.push_back(make_msg(hwnd, msg, wParam, lParam));
}

void purge_queue(HWND hwnd) {
    auto& posted = queue().posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                 posted.end());
}

void for_each_posted(const std::function<void(const MSG&)>& seen) {
    for (const MSG& m : queue().posted) seen(m);
}

}  // namespace platform

namespace platform::impl {

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
    if (msg == nullptr) return -1;
    const MessageFilter match{hwnd, lo, hi};
    bool waited = false;
    for (;;) {
        // Waiting for a window that is gone (or never was ours) would never end.
        if (hwnd != 0 && own(hwnd) == nullptr) return -1;
        // Since a wait that found nothing (and no request since), what has come still lies unread in the
        // connection. Reading it can wait for the next wait, which sees it at once, unless a message is
        // ready that it should go ahead of; right after that wait, which looked a moment ago, it waits too.
        x11::read_events(x11::may_hold_unread_events() || (!waited && take(msg, match, false)));
        if (take(msg, match, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        if (!wait_for_input(match)) {
            // No display and nothing that could ever arrive: end the loop as WM_QUIT would.
            *msg = make_msg(0, WM_QUIT, 0, 0);
            return FALSE;
        }
        waited = true;
    }
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    if (msg == nullptr) return FALSE;
    x11::read_events();
    return take(msg, MessageFilter{hwnd, lo, hi}, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        // What the key typed, one WM_CHAR per character (its code point), ahead of everything else.
        char32_t typed[x11::max_typed];
        for (std::size_t i = x11::take_typed(msg->lParam, typed); i-- > 0;)
            queue().posted.push_front(make_msg(msg->hwnd, WM_CHAR, static_cast<WPARAM>(typed[i]), msg->lParam));
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || (msg->hwnd == 0 && msg->message != WM_TIMER)) return 0;
    if (msg->message == WM_TIMER) {
        const auto id = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(msg->wParam));
        if (TIMERPROC proc = timer_proc(msg->hwnd, id)) {
            proc(msg->hwnd, WM_TIMER, id, msg->time);
            return 0;
        }
    }
    return send_own(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (own(hwnd) != nullptr) return send_own(hwnd, msg, wParam, lParam);
    x11::send_to_other_process(hwnd, msg, wParam, lParam, false);
    return 0;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == 0 || own(hwnd) != nullptr) {
        post_own(hwnd, msg, wParam, lParam);
        return TRUE;
    }
    return x11::send_to_other_process(hwnd, msg, wParam, lParam, true) ? TRUE : FALSE;
}

void PostQuitMessage(int code) {
    Queue& q = queue();
    q.quit = true;
    q.quit_code = code;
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
    return x11::invalidate_other_window(hwnd) ? TRUE : FALSE;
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
