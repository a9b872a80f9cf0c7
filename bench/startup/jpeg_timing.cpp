/*
 * Times libjpeg's jpeg_start_decompress and jpeg_read_scanlines by defining them here and passing
 * each call, through timed, to the next definition found with dlsym(RTLD_NEXT). While timing is
 * true, timed records the first call's start in first_call_ms and adds each call's length to
 * total_ms. Otherwise calls pass straight through untouched.
 */
#include "jpeg_timing.h"

#include <dlfcn.h>
#include <time.h>

#include <cstdio>  // before jpeglib.h, which needs FILE
#include <jpeglib.h>

namespace jpeg_timing {

bool timing = false;
double first_call_ms = 0;
double total_ms = 0;

double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

namespace {

template <typename Fn>
Fn next_symbol(const char* name) {
    // RTLD_NEXT skips this object, so the lookup finds the next definition in load order rather
    // than these wrappers.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

template <typename Fn, typename... Args>
auto timed(Fn real, Args... args) {
    if (!timing) return real(args...);
    const double t = now_ms();
    if (first_call_ms == 0) first_call_ms = t;
    auto result = real(args...);
    total_ms += now_ms() - t;
    return result;
}

}  // namespace
}  // namespace jpeg_timing

// The toolkit calls these by name; these definitions stand in front of libjpeg's and pass every call on.
extern "C" {
boolean jpeg_start_decompress(j_decompress_ptr cinfo) {
    // Being static, the lookup runs on the first call only.
    static auto real = jpeg_timing::next_symbol<boolean (*)(j_decompress_ptr)>("jpeg_start_decompress");
    return jpeg_timing::timed(real, cinfo);
}
JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY lines, JDIMENSION max_lines) {
    static auto real =
        jpeg_timing::next_symbol<JDIMENSION (*)(j_decompress_ptr, JSAMPARRAY, JDIMENSION)>("jpeg_read_scanlines");
    return jpeg_timing::timed(real, cinfo, lines, max_lines);
}
}
