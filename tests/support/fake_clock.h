// The clock the platform's timers read, moved by the test alone.
#pragma once

#include "platform/win32.h"
#include "tests/support/replaced.h"

namespace orv_test {

// While it lives, the timers' clock (QueryUnbiasedInterruptTime) stands still but for advance(). It
// starts where the real clock stands, so timers set before it keep their place.
class FakeClock {
public:
    FakeClock() : override_(read) { override_.original()(&now_); }
    void advance(win32::ULONGLONG units) { now_ += units; }  // 100 ns units
    win32::ULONGLONG now() const { return now_; }

private:
    static win32::BOOL read(win32::ULONGLONG* time) {
        *time = now_;
        return win32::TRUE;
    }
    static inline win32::ULONGLONG now_ = 0;
    Replaced<&platform::Backend::QueryUnbiasedInterruptTime> override_;
};

}  // namespace orv_test
