// What the benches share besides the probe's trace and the watch on the screen.
#pragma once

#include <algorithm>
#include <vector>

namespace bench_common {

// A sanitized build (ORV_SANITIZE) times the sanitizers, and the probe cannot be preloaded into it.
#ifdef ORV_BENCH_SANITIZED
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif

// The middle value, or the mean of the two middle ones; 0 for none.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench_common
