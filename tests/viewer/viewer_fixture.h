// The in-process viewer the input tests drive: a private Xvfb, the real Form1 loaded and shown on it,
// and a few seams through the platform table (swaps marked in the GL trace, the program's end turned
// into an exception, no drawing while thousands of ticks run).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "tests/support/program_ended.h"
#include "tests/support/recording_gl.h"
#include "tests/support/replaced.h"
#include "viewer/Form1.h"

extern "C" {
typedef struct _XDisplay Display;
}

namespace input_test {

// The private X server the environment started, and a connection of the test's own to it.
Display* test_display();
int screen_width();
int screen_height();

// Every test starts from the same view: the start-up values, help hidden, nothing recorded.
class ViewerTest : public ::testing::Test {
protected:
    ViewerTest();
    ~ViewerTest() override;
    void SetUp() override;
    void TearDown() override;

    Form1& f();
    // Calls that went through ShowCursor since SetUp (the flags passed).
    const std::vector<win32::BOOL>& show_cursor_calls() const;
    // The display counts those calls returned.
    const std::vector<int>& show_cursor_counts() const;

    static void press(std::int16_t code);

private:
    struct Seams;  // the platform entries replaced for every test
    std::unique_ptr<Seams> seams_;
};

// While alive, the pointer the mouse look reads and moves: a read gives `at` (which the test sets), a move
// is logged in `moves` and leaves `at` as it was.
class FakeCursor {
public:
    explicit FakeCursor(win32::POINT start) {
        at = start;
        moves.clear();
    }
    static inline win32::POINT at{};
    static inline std::vector<win32::POINT> moves;

private:
    static win32::BOOL read(win32::POINT* p) {
        *p = at;
        return win32::TRUE;
    }
    static win32::BOOL move(int x, int y) {
        moves.push_back({x, y});
        return win32::TRUE;
    }
    orv_test::Replaced<&platform::Backend::GetCursorPos> read_{&read};
    orv_test::Replaced<&platform::Backend::SetCursorPos> move_{&move};
};

// While alive: the GL context is taken off the thread (every GL call is then a no-op) and swaps are only
// marked, so long runs of ticks cost no drawing.
class NoDrawing {
public:
    NoDrawing();
    ~NoDrawing();
    NoDrawing(const NoDrawing&) = delete;
    NoDrawing& operator=(const NoDrawing&) = delete;

private:
    void* display_;
    unsigned long drawable_;
    void* context_;
};

// Runs the viewer's queued messages (input, paints, timer ticks) until `done` holds or the time is up;
// the tour is held at its start meanwhile, so no tick draws. False on timeout.
bool pump_until(const std::function<bool()>& done, int timeout_ms = 20000);

// The window every test's GetActiveWindow reports and the watch has latched, unless a test scripts others.
constexpr win32::HWND own_window = 42;

// The platform's GetActiveWindow answers from this script while a test sets it; the last value repeats.
void script_active_window(std::vector<win32::HWND> answers);

}  // namespace input_test
