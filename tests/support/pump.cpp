#include "tests/support/pump.h"

#include "platform/win32.h"
#include "platform/x11_internal.h"
#include "tools/xharness/xharness.h"

namespace orv_test {

bool dispatch_waiting(const std::function<void()>& after_each) {
    bool any = false;
    win32::MSG msg;
    while (win32::PeekMessageA(&msg, 0, 0, 0, win32::PM_REMOVE)) {
        any = true;
        if (msg.message == win32::WM_QUIT) continue;
        win32::TranslateMessage(&msg);
        win32::DispatchMessageA(&msg);
        if (after_each) after_each();
    }
    return any;
}

bool pump_until(const std::function<bool()>& condition, int timeout_ms, const std::function<void()>& after_each) {
    return xharness::wait_until(
        [&] {
            dispatch_waiting(after_each);
            return condition();
        },
        timeout_ms, 5);
}

void pump_past_server(const std::function<void()>& after_each) {
    Display* dpy = platform::x11::display();
    // Reading events may itself make requests (the focus the platform applies after them), so it takes two
    // rounds at least and ends at the first later one that brings nothing; the bound holds against a timer
    // that falls due again in every round.
    for (int round = 0; round < 20; ++round) {
        if (dpy != nullptr) XSync(dpy, False);
        if (!dispatch_waiting(after_each) && round > 0) return;
    }
}

}  // namespace orv_test
