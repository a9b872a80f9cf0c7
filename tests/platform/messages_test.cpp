// The message queue: retrieval order, WM_QUIT, paint requests and timers.
#include "platform_fixture.h"

#include <chrono>
#include <thread>


namespace platform_test {
namespace {

using Clock = std::chrono::steady_clock;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::vector<UINT> drain(HWND only = 0) {
    std::vector<UINT> out;
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
        if (only == 0 || msg.hwnd == only) out.push_back(msg.message);
        DispatchMessageA(&msg);
    }
    return out;
}

TEST_F(Platform, PostedMessagesComeFirstThenPaintThenTimer) {
    const HWND hwnd = make_active_window("order", 0, 0, 50, 50);
    drain();
    ASSERT_EQ(SetTimer(hwnd, 7, 1, nullptr), 7u);
    sleep_ms(100);  // several ticks fall due meanwhile; one waits
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    InvalidateRect(hwnd, nullptr, FALSE);
    PostMessageA(hwnd, WM_USER + 2, 0, 0);
    EXPECT_EQ(drain(hwnd), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER}));
    EXPECT_EQ(KillTimer(hwnd, 7), TRUE);
    sleep_ms(50);
    EXPECT_EQ(drain(hwnd), std::vector<UINT>{}) << "no tick after KillTimer";
    EXPECT_EQ(KillTimer(hwnd, 7), FALSE);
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

TEST_F(Platform, TimerAskingForOneMillisecondNeverTicksMoreThan64TimesASecond) {
    std::vector<Clock::time_point> ticks;
    const HWND hwnd = make_window("timer", WS_POPUP, 0, 0, 10, 10);
    ASSERT_NE(SetTimer(hwnd, 1, 1, nullptr), 0u);
    const auto end = Clock::now() + std::chrono::milliseconds(2200);
    MSG msg;
    while (Clock::now() < end) {
        if (!PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == 1) ticks.push_back(Clock::now());
        DispatchMessageA(&msg);
    }
    KillTimer(hwnd, 1);
    ASSERT_FALSE(ticks.empty());
    // Every one-second window that starts at a tick holds at most 64 ticks.
    std::size_t worst = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        std::size_t j = i;
        while (j < ticks.size() && ticks[j] - ticks[i] < std::chrono::seconds(1)) ++j;
        worst = std::max(worst, j - i);
    }
    EXPECT_LE(worst, 64u) << ticks.size() << " ticks in all";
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
    sleep_ms(80);
    EXPECT_EQ(drain(hwnd), std::vector<UINT>{});
    EXPECT_EQ(KillTimer(hwnd, 3), FALSE);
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
