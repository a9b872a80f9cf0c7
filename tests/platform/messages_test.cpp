// The message queue: retrieval order, WM_QUIT, paint requests and timers.
#include "platform_fixture.h"

#include "platform/x11_internal.h"

#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <string>

namespace platform_test {
namespace {

constexpr ULONGLONG kTick = 156250;  // 1/64 s in the timer clock's 100 ns units

// Everything the queue gives now; a bounded number, so a timer that is always due cannot hang the test.
std::vector<UINT> drain(HWND only = 0) {
    std::vector<UINT> out;
    MSG msg;
    for (int n = 0; n < 1000 && PeekMessageA(&msg, 0, 0, 0, PM_REMOVE); ++n) {
        if (only == 0 || msg.hwnd == only) out.push_back(msg.message);
        DispatchMessageA(&msg);
    }
    return out;
}

// Ticks of the window's timer that the queue gives now.
int ticks(HWND hwnd) {
    const std::vector<UINT> got = drain(hwnd);
    return static_cast<int>(std::count(got.begin(), got.end(), WM_TIMER));
}

TEST_F(Platform, PostedMessagesAndInputComeFirstThenPaintThenTimer) {
    FakeClock clock;
    const HWND hwnd = make_active_window("order", 0, 0, 50, 50);
    drain();
    ASSERT_EQ(SetTimer(hwnd, 7, 1, nullptr), 7u);
    clock.advance(10 * kTick);  // several ticks fall due meanwhile; one waits
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    InvalidateRect(hwnd, nullptr, FALSE);
    ASSERT_TRUE(xharness::key_tap(x(), XK_a));
    // The key has reached the queue (looked at without taking anything) before the next post.
    MSG msg;
    ASSERT_TRUE(xharness::wait_until([&] {
        return PeekMessageA(&msg, hwnd, WM_KEYUP, WM_KEYUP, PM_NOREMOVE) == TRUE;
    }));
    PostMessageA(hwnd, WM_USER + 2, 0, 0);
    EXPECT_EQ(drain(hwnd), (std::vector<UINT>{WM_USER + 1, WM_KEYDOWN, WM_KEYUP, WM_USER + 2, WM_PAINT, WM_TIMER}));
    EXPECT_EQ(KillTimer(hwnd, 7), TRUE);
    clock.advance(10 * kTick);
    EXPECT_EQ(drain(hwnd), std::vector<UINT>{}) << "no tick after KillTimer";
    EXPECT_EQ(KillTimer(hwnd, 7), FALSE);
}

// On a clock the test moves: the first tick comes exactly one interval after SetTimer, and never sooner
// than 1/64 s; however far the clock jumps, one tick waits; the next comes one interval after the last
// was taken.
TEST_F(Platform, TimersTickAtTheirIntervalNeverSoonerThanAClockTickAndOneAtATime) {
    struct Row {
        UINT asked_ms;
        ULONGLONG interval;
    };
    const Row rows[] = {{0, kTick}, {1, kTick}, {15, kTick}, {16, 160000}, {400, 4000000}};
    FakeClock clock;
    const HWND hwnd = make_window("timer", WS_POPUP, 0, 0, 10, 10);
    for (const Row& row : rows) {
        SCOPED_TRACE("SetTimer " + std::to_string(row.asked_ms) + " ms");
        drain();
        ASSERT_NE(SetTimer(hwnd, 1, row.asked_ms, nullptr), 0u);
        clock.advance(row.interval - 1);
        EXPECT_EQ(ticks(hwnd), 0) << "a hundred nanoseconds early";
        clock.advance(1);
        EXPECT_EQ(ticks(hwnd), 1);
        clock.advance(10 * row.interval + 12345);
        EXPECT_EQ(ticks(hwnd), 1) << "ten intervals' worth";
        clock.advance(row.interval - 1);
        EXPECT_EQ(ticks(hwnd), 0) << "one interval after the last tick was taken, less 100 ns";
        clock.advance(1);
        EXPECT_EQ(ticks(hwnd), 1);
        EXPECT_EQ(KillTimer(hwnd, 1), TRUE);
    }
}

// The tour's timer asks for 1 ms: pumped all the time, it ticks 64 times in a second of its clock.
TEST_F(Platform, TimerAskingForOneMillisecondTicks64TimesASecond) {
    FakeClock clock;
    const HWND hwnd = make_window("timer", WS_POPUP, 0, 0, 10, 10);
    ASSERT_NE(SetTimer(hwnd, 1, 1, nullptr), 0u);
    const ULONGLONG start = clock.now();
    std::vector<ULONGLONG> at;
    while (clock.now() - start < 10'000'000) {
        clock.advance(kTick / 5);
        for (int n = ticks(hwnd); n > 0; --n) at.push_back(clock.now() - start);
    }
    ASSERT_EQ(at.size(), 64u);
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_EQ(at[i], (i + 1) * kTick) << "tick " << i;
}

TEST_F(Platform, PeekWithoutRemovingLeavesTheMessage) {
    const HWND hwnd = make_window("peek", WS_POPUP, 0, 0, 10, 10);
    PostMessageA(hwnd, WM_USER, 1, 2);
    PostMessageA(hwnd, WM_USER + 5, 3, 4);
    MSG msg;
    ASSERT_EQ(PeekMessageA(&msg, hwnd, WM_USER + 5, WM_USER + 5, PM_NOREMOVE), TRUE);
    EXPECT_EQ(msg.wParam, 3);
    ASSERT_EQ(PeekMessageA(&msg, hwnd, WM_USER + 5, WM_USER + 5, PM_REMOVE), TRUE);
    EXPECT_EQ(PeekMessageA(&msg, hwnd, WM_USER + 5, WM_USER + 5, PM_REMOVE), FALSE);
    ASSERT_EQ(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.lParam, 2);
}

TEST_F(Platform, QuitComesAfterThePostedMessages) {
    const HWND hwnd = make_window("quit", WS_POPUP, 0, 0, 10, 10);
    PostMessageA(hwnd, WM_USER, 0, 0);
    PostQuitMessage(5);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, 0, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessageA(&msg, 0, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5);
    EXPECT_EQ(GetMessageA(&msg, 12345, 0, 0), -1) << "no waiting for a window that is not ours";
}

TEST_F(Platform, PaintIsSentByUpdateWindowAndClearedWhenRetrieved) {
    const HWND hwnd = make_active_window("paint", 0, 0, 50, 50);
    drain();
    recorded.clear();
    InvalidateRect(hwnd, nullptr, TRUE);
    EXPECT_EQ(UpdateWindow(hwnd), TRUE);
    EXPECT_EQ(recorded.count(WM_PAINT), 1) << "sent at once";
    EXPECT_EQ(drain(hwnd), std::vector<UINT>{}) << "and no longer pending";
    UpdateWindow(hwnd);
    EXPECT_EQ(recorded.count(WM_PAINT), 1) << "nothing to paint";

    // A hidden window gets no WM_PAINT.
    const HWND hidden = make_window("hidden paint", WS_POPUP, 0, 0, 10, 10);
    InvalidateRect(hidden, nullptr, TRUE);
    EXPECT_EQ(drain(hidden), std::vector<UINT>{});
}

TEST_F(Platform, BlockingLoopDeliversTimerTicksAndTimersDieWithTheirWindow) {
    const HWND hwnd = make_window("timer loop", WS_POPUP, 0, 0, 10, 10);
    SetTimer(hwnd, 3, 20, nullptr);
    SetTimer(hwnd, 3, 30, nullptr);  // replaces the first
    int ticks = 0;
    MSG msg;
    while (ticks < 3 && GetMessageA(&msg, 0, 0, 0) > 0) {
        if (msg.message == WM_TIMER) {
            EXPECT_EQ(msg.hwnd, hwnd);
            EXPECT_EQ(msg.wParam, 3);
            ++ticks;
        }
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(ticks, 3);
    DestroyWindow(hwnd);
    FakeClock clock;
    clock.advance(10 * kTick);
    EXPECT_EQ(drain(hwnd), std::vector<UINT>{});
    EXPECT_EQ(KillTimer(hwnd, 3), FALSE);
}

// A tick that asks nothing of the server leaves unread what came meanwhile (the next wait would see it), but
// input that came while it ran still goes ahead of a message that is ready when the tick ends.
HWND tick_window = 0;
bool tick_input_arrived = false;

TEST_F(Platform, InputThatCameDuringATickGoesAheadOfWhatTheTickMadeReady) {
    tick_window = make_active_window("tick with input", 0, 0, 50, 50);
    tick_input_arrived = false;
    orv_test::pump_past_server();
    const TIMERPROC tick = [](HWND hwnd, UINT, std::uintptr_t id, DWORD) {
        KillTimer(hwnd, id);
        if (!xharness::key_tap(x(), XK_a)) return;
        // Arrived, and still unread: the platform's connection has it to give.
        pollfd pfd{ConnectionNumber(platform::x11::display()), POLLIN, 0};
        tick_input_arrived = poll(&pfd, 1, 5000) == 1;
        InvalidateRect(tick_window, nullptr, FALSE);
    };
    SetTimer(tick_window, 4, 1, tick);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, 0, 0, 0), TRUE);
    ASSERT_EQ(msg.message, WM_TIMER) << "nothing else was waiting";
    DispatchMessageA(&msg);
    ASSERT_TRUE(tick_input_arrived);
    ASSERT_EQ(GetMessageA(&msg, 0, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_KEYDOWN) << "the paint the tick asked for went first";
    orv_test::pump_past_server();
}

int proc_ticks = 0;
void CALLBACK_timer(HWND, UINT msg, std::uintptr_t, DWORD) {
    if (msg == WM_TIMER) ++proc_ticks;
}

TEST_F(Platform, TimerProcedureRunsFromDispatch) {
    const HWND hwnd = make_window("timer proc", WS_POPUP, 0, 0, 10, 10);
    proc_ticks = 0;
    SetTimer(hwnd, 9, 10, CALLBACK_timer);
    EXPECT_TRUE(pump_until([] { return proc_ticks >= 2; }));
    EXPECT_EQ(recorded.count(WM_TIMER), 0) << "the timer procedure takes the tick, not the window";
    KillTimer(hwnd, 9);
}

}  // namespace
}  // namespace platform_test
