// Start-up of the saver (build/orvelanto /S) to the first frame that shows the panorama, against the floor
// (bench-startup-floor: the same X, GLX, window, decode, upload and sphere work done once), both timed
// from outside in alternating runs on one private 1920 x 1080 Xvfb. Printed, not asserted.
//
//   bench-startup [--runs N]     N rounds (15 by default), each: ours and the floor plainly, then both
//                                again with the probe preloaded for the stages and the round trips
//
// A run's time goes from just before the fork to the server's time stamp of the drawing that first put
// the panorama on the screen: the bench watches the whole screen for drawing (DAMAGE) and reads a few
// rows back after each report, so the black first frame and a window's plain background do not count.
// Peak memory is the process's VmHWM, read once that frame is seen. The stages and round trips come from
// the probe (bench/common/probe_preload.cpp), which marks the entry points of each stage and counts
// every awaited reply.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/common/common.h"
#include "bench/common/trace.h"
#include "bench/common/watch.h"
#include "tools/xharness/private_folder.h"
#include "tools/xharness/xharness.h"

namespace {

using bench_common::median;
using bench_common::sanitized_build;
using bench_trace::now_ns;
using bench_trace::Record;

constexpr const char* saver_title = "Orvelanto Ekran Koruyucusu";
constexpr int run_timeout_ms = 30000;

enum class Who { ours, floor };

// ---- One run ----

// The stage marks of a traced run, in ms from the fork (nullopt where the probe saw no such call).
struct Stages {
    std::optional<double> main, open_begin, open_end, configs_begin, configs_end, context_begin, current_end,
        decode_begin, decode_end, upload_begin, upload_end, swap_begin, swap_end;
    double jpeg_ms = 0;  // time inside libjpeg for the 2048 picture
    long attribs = 0;    // glXGetFBConfigAttrib calls before the context was made
    // Round trips up to the end of the swap that put up the panorama, and within that frame: from the end
    // of the swap before it (or of the upload) to its end, and inside the swap itself.
    long waits = 0, xlib_replies = 0, syncs = 0, gl_waits = 0;
    long frame_waits = 0, swap_own_waits = 0, frame_gl_waits = 0;
    long frame_own_syncs = 0;     // own: outside glXSwapBuffers
    long swap_number = 0;         // which swap of the process put up the panorama
    double earlier_swaps_ms = 0;  // time inside the swaps before it
};

struct Run {
    double total_ms = 0;    // fork to the panorama frame on the screen
    double latency_ms = 0;  // that frame's drawing to this side receiving its report
    double rss_mb = 0;      // VmHWM once the frame was seen
    bench_watch::Seen seen;
    std::optional<Stages> stages;
    std::string failure;
    bool ok() const { return seen.found; }  // the panorama came up
};

std::optional<Stages> read_stages(const std::vector<Record>& trace, std::int64_t t0, std::int64_t frame_ns) {
    if (trace.empty()) return std::nullopt;
    Stages s;
    const auto ms = [&](const Record& r) { return static_cast<double>(r.ns - t0) / 1e6; };
    // The first record of an event (with arg1 == width when width is given) after index `from`.
    const auto find = [&](const char* event, std::size_t from = 0, long width = -1) -> std::optional<std::size_t> {
        for (std::size_t i = from; i < trace.size(); ++i)
            if (trace[i].event == event && (width < 0 || trace[i].arg1 == width)) return i;
        return std::nullopt;
    };
    const auto at = [&](std::optional<std::size_t> i) -> std::optional<double> {
        return i ? std::optional<double>(ms(trace[*i])) : std::nullopt;
    };
    s.main = at(find("main"));
    const auto open = find("open_begin");
    s.open_begin = at(open);
    s.open_end = at(find("open_end", open.value_or(0)));
    const auto configs = find("configs_begin");
    s.configs_begin = at(configs);
    s.configs_end = at(find("configs_end", configs.value_or(0)));
    const auto context = find("context_begin");
    s.context_begin = at(context);
    if (context) s.attribs = static_cast<long>(trace[*context].counters[bench_trace::config_attribs]);
    const auto context_end = find("context_end", context.value_or(0));
    s.current_end = at(find("current_end", context_end.value_or(0)));
    const auto decode = find("decode_begin", 0, 2048);
    s.decode_begin = at(decode);
    if (const auto end = find("decode_end", decode.value_or(0), 2048)) {
        s.decode_end = at(end);
        s.jpeg_ms = static_cast<double>(trace[*end].arg2) / 1e6;
    }
    const auto upload = find("upload_begin", 0, 2048);
    s.upload_begin = at(upload);
    const auto upload_end = find("upload_end", upload.value_or(0), 2048);
    s.upload_end = at(upload_end);

    // The panorama's swap: the last one begun before the frame's drawing (the stamp is a whole ms).
    std::optional<std::size_t> swap, previous_swap_end;
    long number = 0, swap_number = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].event != "swap_begin") continue;
        if (trace[i].ns > frame_ns + 1000000) break;
        ++number;
        if (swap) {
            previous_swap_end = find("swap_end", *swap);
            if (previous_swap_end) s.earlier_swaps_ms += ms(trace[*previous_swap_end]) - ms(trace[*swap]);
        }
        swap = i;
        swap_number = number;
    }
    if (!swap) return s;
    const auto swap_end = find("swap_end", *swap);
    if (!swap_end) return s;
    s.swap_begin = at(swap);
    s.swap_end = at(swap_end);
    s.swap_number = swap_number;
    const Record& end = trace[*swap_end];
    s.waits = static_cast<long>(end.counters[bench_trace::reply_waits]);
    s.xlib_replies = static_cast<long>(end.counters[bench_trace::xlib_replies]);
    s.syncs = static_cast<long>(end.counters[bench_trace::xlib_syncs]);
    s.gl_waits = static_cast<long>(end.counters[bench_trace::gl_waits]);
    s.swap_own_waits =
        static_cast<long>(end.counters[bench_trace::swap_waits] - trace[*swap].counters[bench_trace::swap_waits]);
    const auto frame_start = previous_swap_end ? previous_swap_end : upload_end;
    if (frame_start) {
        s.frame_waits = static_cast<long>(end.counters[bench_trace::reply_waits] -
                                          trace[*frame_start].counters[bench_trace::reply_waits]);
        const auto& before = trace[*frame_start].counters;
        s.frame_gl_waits = static_cast<long>(end.counters[bench_trace::gl_waits] - before[bench_trace::gl_waits]);
        s.frame_own_syncs =
            static_cast<long>((end.counters[bench_trace::xlib_syncs] - before[bench_trace::xlib_syncs]) -
                              (end.counters[bench_trace::swap_syncs] - before[bench_trace::swap_syncs]));
    }
    return s;
}

struct Programs {
    std::string ours, floor, probe;
};

Run run_once(Who who, bool traced, const Programs& programs, bench_watch::PanoramaWatch& watch,
             std::string* floor_output = nullptr) {
    Run run;
    std::optional<xharness::PrivateFolder> folder;
    try {
        folder.emplace("orv-bench-startup");
    } catch (const std::exception& e) {
        run.failure = e.what();
        return run;
    }
    const std::string trace_path = (folder->path / "trace").string();
    // The saver makes its drive C: itself, private to this user, inside the private folder.
    std::vector<std::pair<std::string, std::string>> env{{"ORVELANTO_DRIVE_C", (folder->path / "c").string()}};
    if (traced) {
        env.emplace_back("LD_PRELOAD", programs.probe);
        env.emplace_back(bench_trace::file_variable, trace_path);
    }
    std::vector<std::string> argv = who == Who::ours ? std::vector<std::string>{programs.ours, "/S"}
                                                     : std::vector<std::string>{programs.floor};
    if (who == Who::floor && floor_output) argv.push_back("--renderer");

    // The saver starts only where no window has its title: the last run's must be gone.
    if (who == Who::ours &&
        !xharness::wait_until([&] { return xharness::find_window_by_title(watch.display(), saver_title) == 0; }, 5000,
                              10)) {
        run.failure = "the window of an earlier run stayed";
        return run;
    }
    watch.forget_reports();

    const std::int64_t t0 = now_ns();
    {
        xharness::Child child(argv, env);
        run.seen = watch.wait(child.pid(), run_timeout_ms);
        // The frame can be on the screen before the swap has returned: let the probe write the swap's end.
        if (traced && run.seen.found) {
            xharness::wait_until(
                [&] {
                    long open_swaps = 0;
                    for (const Record& r : bench_trace::read_trace(trace_path))
                        open_swaps += r.event == "swap_begin" ? 1 : r.event == "swap_end" ? -1 : 0;
                    return open_swaps == 0;
                },
                5000, 2);
        }
        if (floor_output) {
            xharness::wait_until([&] { return child.output().find('\n') != std::string::npos; }, 5000, 5);
            *floor_output = child.output();
        }
        child.kill(SIGKILL);
        child.wait_exit(5000);
        if (!run.seen.found) run.failure = "no panorama on the screen; the program said:\n" + child.output();
    }
    if (run.seen.found) {
        run.total_ms = static_cast<double>(run.seen.frame_ns - t0) / 1e6;
        run.latency_ms = static_cast<double>(run.seen.received_ns - run.seen.frame_ns) / 1e6;
        run.rss_mb = static_cast<double>(run.seen.vm_hwm_kb) / 1024.0;
        if (traced) run.stages = read_stages(bench_trace::read_trace(trace_path), t0, run.seen.frame_ns);
    }
    return run;
}

// ---- Figures ----

template <typename Field>
std::vector<double> column(const std::vector<Run>& runs, Field field) {
    std::vector<double> out;
    for (const Run& r : runs)
        if (r.ok()) out.push_back(field(r));
    return out;
}

// The median over the traced runs of a stage's length, b - a; nullopt when a mark is missing in any run.
std::optional<double> stage_median(const std::vector<Run>& runs, std::optional<double> Stages::*a,
                                   std::optional<double> Stages::*b) {
    std::vector<double> lengths;
    for (const Run& r : runs) {
        if (!r.ok() || !r.stages) continue;
        const Stages& s = *r.stages;
        if (a == nullptr) {
            if (!(s.*b)) return std::nullopt;
            lengths.push_back(*(s.*b));
        } else {
            if (!(s.*a) || !(s.*b)) return std::nullopt;
            lengths.push_back(*(s.*b) - *(s.*a));
        }
    }
    if (lengths.empty()) return std::nullopt;
    return median(lengths);
}

double stages_median(const std::vector<Run>& runs, const std::function<double(const Stages&)>& field) {
    std::vector<double> v;
    for (const Run& r : runs)
        if (r.ok() && r.stages) v.push_back(field(*r.stages));
    return median(v);
}

std::string cell(std::optional<double> v, const char* format = "%8.1f") {
    if (!v) return "       -";
    char text[32];
    std::snprintf(text, sizeof text, format, *v);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (sanitized_build) {
        std::printf(
            "bench-startup: this is a sanitized build; its times would be the sanitizers', and the probe "
            "cannot be preloaded into it. Run the normal build's bench-startup.\n");
        return 2;
    }
    int rounds = 15;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench-startup [--runs N]\n");
            return 2;
        }
    }
    const Programs programs{ORV_BENCH_OURS, ORV_BENCH_FLOOR, ORV_BENCH_PROBE};
    for (const std::string& path : {programs.ours, programs.floor, programs.probe}) {
        if (!std::filesystem::exists(path)) {
            std::fprintf(stderr, "bench-startup: %s is missing; build the bench targets first\n", path.c_str());
            return 1;
        }
    }

    xharness::Xvfb xvfb(1920, 1080);
    xvfb.make_default();
    bench_watch::PanoramaWatch watch(xvfb.display_name());
    const std::string load_before = bench_watch::load_average();

    // One untimed run of each first: the libraries and the GL driver come into the page cache.
    std::string renderer;
    for (Who who : {Who::ours, Who::floor}) {
        const Run warm = run_once(who, true, programs, watch, who == Who::floor ? &renderer : nullptr);
        if (!warm.ok()) {
            std::printf("bench-startup: the %s did not start: %s\n", who == Who::ours ? "saver" : "floor",
                        warm.failure.c_str());
            return 1;
        }
    }
    if (renderer.rfind("renderer ", 0) == 0) renderer = renderer.substr(9);
    if (!renderer.empty() && renderer.back() == '\n') renderer.pop_back();

    std::map<std::pair<Who, bool>, std::vector<Run>> runs;
    std::vector<std::uint32_t> ours_frame, floor_frame;
    for (int round = 0; round < rounds; ++round) {
        // Alternating: ours first in even rounds, the floor first in odd ones.
        const Who first = round % 2 == 0 ? Who::ours : Who::floor;
        const Who second = first == Who::ours ? Who::floor : Who::ours;
        for (bool traced : {false, true}) {
            for (Who who : {first, second}) {
                Run run = run_once(who, traced, programs, watch);
                if (!run.ok()) {
                    std::printf("bench-startup: a run of the %s failed: %s\n", who == Who::ours ? "saver" : "floor",
                                run.failure.c_str());
                    return 1;
                }
                if (ours_frame.empty() && who == Who::ours) ours_frame = run.seen.look.samples;
                if (floor_frame.empty() && who == Who::floor) floor_frame = run.seen.look.samples;
                runs[{who, traced}].push_back(std::move(run));
            }
        }
    }
    const std::string load_after = bench_watch::load_average();

    const auto& ours = runs[{Who::ours, false}];
    const auto& floor = runs[{Who::floor, false}];
    const auto& ours_traced = runs[{Who::ours, true}];
    const auto& floor_traced = runs[{Who::floor, true}];

    std::printf("Start-up to the first frame that shows the panorama: orvelanto /S against the floor\n");
    std::printf("(bench-startup-floor), one private 1920x1080 Xvfb, %s; %d alternating rounds.\n",
                renderer.empty() ? "renderer unknown" : renderer.c_str(), rounds);
    std::printf("Load average before %s, after %s (%ld processors).\n\n", load_before.c_str(), load_after.c_str(),
                sysconf(_SC_NPROCESSORS_ONLN));

    const auto total = [](const Run& r) { return r.total_ms; };
    const auto summary = [&](const char* name, const std::vector<Run>& set) {
        std::vector<double> t = column(set, total);
        std::sort(t.begin(), t.end());
        std::printf("  %-26s %4zu %8.1f %8.1f %8.1f\n", name, t.size(), t.front(), median(t), t.back());
        return median(t);
    };
    std::printf("  ms from process start      runs      min   median      max\n");
    const double ours_median = summary("ours (orvelanto /S)", ours);
    const double floor_median = summary("floor", floor);
    std::printf("  ours / floor, medians               %8.2f\n", ours_median / floor_median);
    const double ours_traced_median = summary("ours, probe preloaded", ours_traced);
    const double floor_traced_median = summary("floor, probe preloaded", floor_traced);
    std::printf("  ours / floor, medians               %8.2f   (with the probe)\n\n",
                ours_traced_median / floor_traced_median);

    std::printf("Stages, median of the runs with the probe (ms)         ours    floor\n");
    struct Row {
        const char* name;
        std::optional<double> Stages::*a;
        std::optional<double> Stages::*b;
    };
    const Row rows[] = {
        {"process start to main()", nullptr, &Stages::main},
        {"main() to XOpenDisplay", &Stages::main, &Stages::open_begin},
        {"XOpenDisplay", &Stages::open_begin, &Stages::open_end},
        {"to the first GLX call (windows)", &Stages::open_end, &Stages::configs_begin},
        {"first GLX call (configurations)", &Stages::configs_begin, &Stages::configs_end},
        {"choosing the configuration", &Stages::configs_end, &Stages::context_begin},
        {"context: create, make current", &Stages::context_begin, &Stages::current_end},
        {"to the decode", &Stages::current_end, &Stages::decode_begin},
        {"decode (ours: + BMP write)", &Stages::decode_begin, &Stages::decode_end},
        {"to the upload (ours: BMP read)", &Stages::decode_end, &Stages::upload_begin},
        {"upload (glTexImage2D)", &Stages::upload_begin, &Stages::upload_end},
        {"to the panorama's swap", &Stages::upload_end, &Stages::swap_begin},
        {"the panorama's swap", &Stages::swap_begin, &Stages::swap_end},
    };
    for (const Row& row : rows) {
        std::printf("  %-50s %s %s\n", row.name, cell(stage_median(ours_traced, row.a, row.b)).c_str(),
                    cell(stage_median(floor_traced, row.a, row.b)).c_str());
        if (row.b == &Stages::decode_end) {
            std::printf("  %-50s %8.1f %8.1f\n", "  of it inside libjpeg",
                        stages_median(ours_traced, [](const Stages& s) { return s.jpeg_ms; }),
                        stages_median(floor_traced, [](const Stages& s) { return s.jpeg_ms; }));
        }
        if (row.b == &Stages::swap_begin) {
            std::printf("  %-50s %8.1f %8.1f\n", "  of it in earlier swaps (ours: the black frame)",
                        stages_median(ours_traced, [](const Stages& s) { return s.earlier_swaps_ms; }),
                        stages_median(floor_traced, [](const Stages& s) { return s.earlier_swaps_ms; }));
        }
    }
    const auto after_swap = [](const Run& r) { return r.total_ms - r.stages.value_or(Stages{}).swap_end.value_or(0); };
    std::printf("  %-50s %8.1f %8.1f\n", "swap's end to the frame on the screen",
                median(column(ours_traced, after_swap)), median(column(floor_traced, after_swap)));
    std::printf("  %-50s %8.1f %8.1f\n", "frame drawn to its report here (stamps: whole ms)",
                median(column(ours_traced, [](const Run& r) { return r.latency_ms; })),
                median(column(floor_traced, [](const Run& r) { return r.latency_ms; })));

    std::printf("\nRound trips (awaited replies), median of the runs with the probe     ours    floor\n");
    const auto count_row = [&](const char* name, const std::function<double(const Stages&)>& field) {
        std::printf("  %-62s %8.0f %8.0f\n", name, stages_median(ours_traced, field),
                    stages_median(floor_traced, field));
    };
    count_row("up to the panorama frame's swap, its own included",
              [](const Stages& s) { return static_cast<double>(s.waits); });
    count_row("  of them through Xlib's _XReply", [](const Stages& s) { return static_cast<double>(s.xlib_replies); });
    count_row("  XSync calls", [](const Stages& s) { return static_cast<double>(s.syncs); });
    count_row("  made inside GL calls (GLX's and the driver's own)",
              [](const Stages& s) { return static_cast<double>(s.gl_waits); });
    count_row("  the program's own (opening the display included)",
              [](const Stages& s) { return static_cast<double>(s.waits - s.gl_waits); });
    count_row("in the panorama frame (since the swap or upload before it)",
              [](const Stages& s) { return static_cast<double>(s.frame_waits); });
    count_row("  inside glXSwapBuffers (the swap's own)",
              [](const Stages& s) { return static_cast<double>(s.swap_own_waits); });
    count_row("  outside it", [](const Stages& s) { return static_cast<double>(s.frame_waits - s.swap_own_waits); });
    count_row("    made inside other GL calls (the driver's own)",
              [](const Stages& s) { return static_cast<double>(s.frame_gl_waits - s.swap_own_waits); });
    count_row("    the program's own",
              [](const Stages& s) { return static_cast<double>(s.frame_waits - s.frame_gl_waits); });
    count_row("    XSync calls outside the swap",
              [](const Stages& s) { return static_cast<double>(s.frame_own_syncs); });
    count_row("glXGetFBConfigAttrib calls before the context",
              [](const Stages& s) { return static_cast<double>(s.attribs); });
    count_row("the panorama frame is the process's swap number",
              [](const Stages& s) { return static_cast<double>(s.swap_number); });

    const auto rss = [](const Run& r) { return r.rss_mb; };
    const double ours_rss = median(column(ours, rss)), floor_rss = median(column(floor, rss));
    std::printf(
        "\nPeak resident memory at the panorama frame (VmHWM, MB, median)   ours %6.1f  floor %6.1f  "
        "ratio %.2f\n",
        ours_rss, floor_rss, ours_rss / floor_rss);

    // How sure the frame check is: the looks that found the panorama against the most lit one before.
    double lit_min = 1, lit_before_max = 0;
    int colours_min = 1 << 30, colours_before_max = 0;
    for (const auto& [key, set] : runs) {
        for (const Run& r : set) {
            lit_min = std::min(lit_min, r.seen.look.lit);
            colours_min = std::min(colours_min, r.seen.look.colours);
            lit_before_max = std::max(lit_before_max, r.seen.before.lit);
            colours_before_max = std::max(colours_before_max, r.seen.before.colours);
        }
    }
    std::printf(
        "Frame check (%zu pixels sampled in 9 rows): the panorama frames lit at least %.0f%% in at least %d "
        "colours; the looks before them at most %.0f%% in %d.\n",
        ours_frame.size(), 100 * lit_min, colours_min, 100 * lit_before_max, colours_before_max);
    int ambiguous = 0;
    for (const auto& [key, set] : runs)
        for (const Run& r : set) ambiguous += r.seen.large_drawings > 1;
    if (ambiguous > 0) {
        std::printf(
            "In %d runs one look found more than one full-screen drawing; the frame was taken to be the "
            "last of them.\n",
            ambiguous);
    }
    // The floor draws the same frame; where ours differs, its own windows (the notice, still white) are
    // over it.
    std::size_t same = 0, white = 0;
    const std::size_t compared = std::min(ours_frame.size(), floor_frame.size());
    for (std::size_t i = 0; i < compared; ++i) {
        same += ours_frame[i] == floor_frame[i];
        white += ours_frame[i] != floor_frame[i] && ours_frame[i] == 0xFFFFFF;
    }
    if (compared > 0) {
        std::printf(
            "The floor's panorama frame equals ours in %.1f%% of the sampled pixels; %.1f%% are white in ours "
            "(its windows over the frame).\n",
            100.0 * static_cast<double>(same) / static_cast<double>(compared),
            100.0 * static_cast<double>(white) / static_cast<double>(compared));
    }
    return 0;
}
