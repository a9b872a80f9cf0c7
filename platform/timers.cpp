// Timers and the clock they read.
#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/core.h"
#include "platform/impl.h"

namespace platform {

using namespace win32;

namespace {

// Win32's default clock tick is 1/64 s, and a timer never runs faster than that.
constexpr TimerClock kMinTimerInterval = std::chrono::microseconds(15625);

std::vector<Timer>& timers() { return core().timers; }

}  // namespace

// Reads the monotonic clock in the 100 ns units that QueryUnbiasedInterruptTime gives, so timers
// do not jump when the wall clock is set.
TimerClock clock_now() {
    ULONGLONG now = 0;
    win32::QueryUnbiasedInterruptTime(&now);
    return TimerClock(static_cast<std::int64_t>(now));
}

DWORD tick_ms() {
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(clock_now()).count());
}

// Of the matching timers that are due, the one due earliest wins. The ready flag keeps a due timer
// on offer until some call takes it with remove.
bool take_timer(const MessageFilter& match, bool remove, MSG* out) {
    const TimerClock now = clock_now();
    Timer* best = nullptr;
    for (Timer& t : timers()) {
        if (!t.ready && now >= t.due) t.ready = true;
        if (t.ready && match(t.hwnd, WM_TIMER) && (best == nullptr || t.due < best->due)) best = &t;
    }
    if (best == nullptr) return false;
    *out = MSG{};
    out->hwnd = best->hwnd;
    out->message = WM_TIMER;
    out->wParam = static_cast<WPARAM>(best->id);
    out->time = tick_ms();
    if (remove) {
        best->ready = false;
        // The next due time counts from this take, not from the missed due time. For example, a
        // 100 ms timer taken 250 ms late next fires 100 ms after the take.
        best->due = now + best->interval;
    }
    return true;
}

// Only timers not yet ready count here, because a ready one can already be taken without waiting.
std::optional<TimerClock> next_timer_due(const MessageFilter& match) {
    std::optional<TimerClock> next;
    for (const Timer& t : timers()) {
        if (!t.ready && match(t.hwnd, WM_TIMER) && (!next || t.due < *next)) next = t.due;
    }
    return next;
}

TIMERPROC timer_proc(HWND hwnd, std::uintptr_t id) {
    for (const Timer& t : timers()) {
        if (t.hwnd == hwnd && t.id == id) return t.proc;
    }
    return nullptr;
}

void drop_timers(HWND hwnd) {
    auto& all = timers();
    all.erase(std::remove_if(all.begin(), all.end(), [&](const Timer& t) { return t.hwnd == hwnd; }), all.end());
}

}  // namespace platform

namespace platform::impl {

// An unknown window fails with 0. A thread timer (hwnd 0) gets a fresh id in place of the
// caller's. Setting an existing pair restarts it.
std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT ms, TIMERPROC proc) {
    auto& all = timers();
    if (hwnd != 0 && own(hwnd) == nullptr) return 0;
    if (hwnd == 0) id = core().lasting.next_thread_timer++;
    // For example, 10 ms becomes 15.625 ms.
    const TimerClock interval = std::max<TimerClock>(std::chrono::milliseconds(ms), kMinTimerInterval);
    auto it = std::find_if(all.begin(), all.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == all.end()) it = all.insert(all.end(), Timer{});
    it->hwnd = hwnd;
    it->id = id;
    it->interval = interval;
    it->due = clock_now() + interval;
    it->ready = false;
    it->proc = proc;
    // An id of 0 is reported as 1, so success never reads as failure.
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, std::uintptr_t id) {
    auto& all = timers();
    auto it = std::find_if(all.begin(), all.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == all.end()) return FALSE;
    all.erase(it);
    return TRUE;
}

BOOL QueryUnbiasedInterruptTime(ULONGLONG* time) {
    if (time == nullptr) return FALSE;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    *time = static_cast<ULONGLONG>(ts.tv_sec) * 10'000'000u + static_cast<ULONGLONG>(ts.tv_nsec) / 100u;
    return TRUE;
}

}  // namespace platform::impl
