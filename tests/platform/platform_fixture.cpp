/*
 * Holds the fixture's shared state and helpers. recording_proc feeds every message into the one
 * global Recorder, which SetUp clears before each test. make_window keeps each window it creates,
 * so that TearDown can destroy those still alive and owned by this process and then empty the
 * queue. The private Xvfb is started during static initialisation, before any test reaches the
 * platform. peer starts the build's platform-peer program, and wait_value reads its output for a
 * line "<word> <number>".
 */
#include "platform_fixture.h"

#include <X11/Xlib.h>

#include <sstream>

#include "platform/x11_internal.h"
#include "tests/support/process_xvfb.h"

namespace platform_test {

Recorder recorded;

// Keeps recording order. An hwnd of 0 matches every window, so count(msg) with no window counts
// that message across all windows.
std::vector<Seen> Recorder::of(UINT msg, HWND hwnd) const {
    std::vector<Seen> out;
    for (const Seen& s : seen_) {
        if (s.msg == msg && (hwnd == 0 || s.hwnd == hwnd)) out.push_back(s);
    }
    return out;
}

LRESULT recording_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    recorded.add(h, m, w, l);
    return DefWindowProcA(h, m, w, l);
}

// Evaluated while statics are initialised, so the private server is the default display before any
// test makes its first platform call.
[[maybe_unused]] const bool xvfb_started = orv_test::use_process_xvfb(1024, 768);

void Platform::TearDown() {
    for (HWND h : windows_) {
        if (IsWindow(h) && platform::is_own_window(h)) DestroyWindow(h);
    }
    windows_.clear();
    // Drains whatever the destroyed windows and the test left queued, so the next test starts with
    // an empty queue.
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    }
}

HWND Platform::make_window(const char* title, DWORD style, int x, int y, int w, int h, HWND parent, WNDPROC proc) {
    HWND hwnd = CreateWindowExA(0, title, style, x, y, w, h, parent, proc);
    EXPECT_NE(hwnd, 0) << "CreateWindowExA(" << (title ? title : "") << ")";
    if (hwnd != 0) windows_.push_back(hwnd);
    return hwnd;
}

HWND Platform::make_active_window(const char* title, int x, int y, int w, int h, WNDPROC proc) {
    HWND hwnd = make_window(title, WS_POPUP | WS_VISIBLE, x, y, w, h, 0, proc);
    EXPECT_TRUE(pump_until([&] { return GetActiveWindow() == hwnd; })) << "the window never took the focus";
    return hwnd;
}

void Platform::sync_platform() {
    if (Display* dpy = platform::x11::display()) XSync(dpy, False);
}

void Platform::settle() {
    sync_platform();
    MSG msg;
    // A peek that removes nothing still makes the platform read pending server events into its
    // queue.
    PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE);
}

Window Platform::gone_window() {
    // Creating, destroying and syncing gives an id that the server handed out and has already
    // freed.
    const Window w = XCreateSimpleWindow(x(), DefaultRootWindow(x()), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(x(), w);
    XSync(x(), False);
    return w;
}

std::unique_ptr<xharness::Child> Platform::peer(const std::vector<std::string>& args,
                                                std::vector<std::pair<std::string, std::string>> env) {
    std::vector<std::string> argv{xharness::build_dir() + "/platform-peer"};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<xharness::Child>(argv, std::move(env));
}

long long Platform::wait_value(xharness::Child& child, const std::string& word) {
    long long value = 0;
    xharness::wait_until([&] {
        std::istringstream lines(child.output());
        std::string line;
        while (std::getline(lines, line)) {
            // rfind at position 0 is a prefix test, and the space keeps "host" from matching
            // "hostx". Example: the line "host 4194305" with word "host" gives 4194305.
            if (line.rfind(word + " ", 0) == 0) {
                value = std::stoll(line.substr(word.size() + 1));
                return true;
            }
        }
        return false;
    });
    return value;
}

}  // namespace platform_test
