// Inside the harness only: every wait here has a time limit, measured on the steady clock.
#pragma once

#include <chrono>

namespace xharness::detail {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, 0 once it has passed.
inline int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace xharness::detail
