// What the start-up probe (probe_preload.cpp, loaded with LD_PRELOAD) writes and counts, the clock it
// stamps with, and the reader of its trace file. Shared by the probe and the benches that read it.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench_trace {

// CLOCK_MONOTONIC in ns: the clock of the trace's stamps, and (on Linux) the one the X server stamps with.
inline std::int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The environment variable that names the trace file; without it the probe only counts.
inline constexpr const char* file_variable = "ORV_BENCH_TRACE";

// The probe's counters, in the order orv_bench_trace_counters() fills them.
enum Counter : int {
    reply_waits,     // round trips: requests whose reply is waited for, through Xlib or libxcb directly
    xlib_replies,    // of those, through Xlib's _XReply (XSync's own included)
    xlib_syncs,      // XSync calls
    swap_waits,      // round trips made inside glXSwapBuffers
    swap_syncs,      // XSync calls made inside glXSwapBuffers
    gl_waits,        // round trips made inside a GL library (GLX's and the driver's own), the swap's included
    config_attribs,  // glXGetFBConfigAttrib calls
    counter_count
};

// One line of the trace file: "<event> <CLOCK_MONOTONIC ns> <counters...> <arg1> <arg2>".
struct Record {
    std::string event;  // main, open_begin/_end, configs_*, context_*, current_*, decode_*, upload_*, swap_*
    std::int64_t ns = 0;
    std::int64_t counters[counter_count] = {};
    std::int64_t arg1 = 0;  // image width (decode, upload)
    std::int64_t arg2 = 0;  // decode_end: ns spent inside libjpeg for this image
};

// The records of a trace file in the order they were written; lines that do not parse are skipped.
std::vector<Record> read_trace(const std::string& path);

}  // namespace bench_trace

// The probe's entry point for a process that has it preloaded: copies the counters into out.
extern "C" void orv_bench_trace_counters(std::int64_t out[bench_trace::counter_count]);
