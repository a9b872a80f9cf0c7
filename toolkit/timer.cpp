// Timers: platform timers on their owner's window, ticking from the form's Load while enabled.
#include <algorithm>

#include "toolkit/app.h"
#include "toolkit/forms.h"
#include "toolkit/forms_internal.h"

namespace toolkit {

Timer::Timer(Container& owner, int interval_ms, bool enabled)
    : owner_(owner), interval_(std::max(0, interval_ms)), enabled_(enabled) {
    owner_.timers_.push_back(this);
    start_if_ready();
}

Timer::~Timer() {
    stop();
    if (id_) detail::unregister_timer(id_);
    auto& list = owner_.timers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Timer::set_Enabled(bool enabled) {
    enabled_ = enabled;
    if (enabled) start_if_ready();
    else stop();
}

void Timer::set_Interval(int ms) {
    interval_ = std::max(0, ms);
    start_if_ready();
}

void Timer::start_if_ready() {
    if (!enabled_ || interval_ <= 0) {
        stop();
        return;
    }
    const HWND hwnd = owner_.window();
    if (!hwnd) return;
    if (armed_on_ && armed_on_ != hwnd) stop();
    if (!id_) id_ = detail::register_timer(this);
    // Setting it again restarts the count, as changing the interval or enabling it again does.
    if (win32::SetTimer(hwnd, id_, static_cast<win32::UINT>(interval_), nullptr) != 0) armed_on_ = hwnd;
}

void Timer::stop() {
    if (!armed_on_) return;
    win32::KillTimer(armed_on_, id_);
    armed_on_ = 0;
}

void Timer::fire() {
    if (!armed_on_ || !enabled_) return;
    raise_event(on_timer);
}

}  // namespace toolkit
