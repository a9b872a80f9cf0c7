// Shared by the platform tests: one private Xvfb per test process (made the default display before the
// platform opens its connection), a message recorder for window procedures, the peer process, and a capture
// of standard error.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/fake_clock.h"
#include "tests/support/process_xvfb.h"
#include "tests/support/pump.h"
#include "tests/support/replaced.h"
#include "tests/support/stderr_capture.h"
#include "tools/xharness/xharness.h"

namespace platform_test {

using namespace win32;
using orv_test::FakeClock;
using orv_test::pump_until;
using orv_test::StderrCapture;

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages seen by recording procedures, in order.
class Recorder {
public:
    void add(HWND h, UINT m, WPARAM w, LPARAM l) { seen_.push_back({h, m, w, l}); }
    void clear() { seen_.clear(); }
    std::vector<Seen> of(UINT msg, HWND hwnd = 0) const;
    int count(UINT msg, HWND hwnd = 0) const { return static_cast<int>(of(msg, hwnd).size()); }
    const std::vector<Seen>& all() const { return seen_; }

private:
    std::vector<Seen> seen_;
};

// Records every message and passes it to DefWindowProcA.
extern Recorder recorded;
LRESULT recording_proc(HWND, UINT, WPARAM, LPARAM);

class Platform : public testing::Test {
protected:
    void SetUp() override { recorded.clear(); }
    void TearDown() override;

    static xharness::Xvfb& xvfb() { return orv_test::process_xvfb(); }
    static Display* x() { return xvfb().display(); }

    // Windows made with these are destroyed after the test.
    HWND make_window(const char* title, DWORD style, int x, int y, int w, int h, HWND parent = 0,
                     WNDPROC proc = recording_proc);
    // A shown pop-up window that holds the input focus.
    HWND make_active_window(const char* title, int x, int y, int w, int h, WNDPROC proc = recording_proc);

    // Every request the platform made has reached the server.
    static void sync_platform();
    // Every event the server sent the platform before now has been read.
    static void settle();
    // The id of a window that existed on the server and is gone.
    static Window gone_window();

    // The peer program (tests/platform/peer.cpp) with these arguments.
    static std::unique_ptr<xharness::Child> peer(const std::vector<std::string>& args,
                                                 std::vector<std::pair<std::string, std::string>> env = {});
    // Waits for a line "<word> <number>" from the child and returns the number; 0 on timeout.
    static long long wait_value(xharness::Child& child, const std::string& word);

private:
    std::vector<HWND> windows_;
};

}  // namespace platform_test
