// Redraw costs of the viewer on a private 1920x1080 Xvfb, in this process, and the CPU of the saver itself
// (build/orvelanto /S) measured from outside while it waits and while its tour turns. Run: build/bench-redraw
//
// Outside a sanitized build it runs itself again with the probe (bench/common/probe_preload.cpp)
// preloaded, which counts the round trips to the X server.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "bench/common/common.h"
#include "bench/common/trace.h"
#include "bench/common/watch.h"
#include "platform/backend.h"
#include "tools/xharness/private_folder.h"
#include "tools/xharness/xharness.h"
#include "viewer/Fare.h"
#include "viewer/Form1.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

namespace {

using bench_common::median;
using bench_common::sanitized_build;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The probe's counters when it is preloaded; nothing without it.
using CounterReader = void (*)(std::int64_t*);
CounterReader probe_counters() {
    return reinterpret_cast<CounterReader>(dlsym(RTLD_DEFAULT, "orv_bench_trace_counters"));
}

struct RoundTrips {
    std::int64_t c[bench_trace::counter_count] = {};
    static RoundTrips now() {
        RoundTrips r;
        if (CounterReader read = probe_counters()) read(r.c);
        return r;
    }
    std::int64_t operator[](bench_trace::Counter i) const { return c[i]; }
};

// Round trips a frame: the swap's own (inside glXSwapBuffers), GL's own elsewhere (the driver checking its
// drawable when the next frame starts), and the rest, which are the program's.
template <typename PerFrame>
void print_round_trips_a_frame(PerFrame per_frame) {
    using namespace bench_trace;
    std::printf(
        "                   round trips a frame %.2f: inside glXSwapBuffers %.2f, inside other GL calls "
        "%.2f, the program's own %.2f (XSync calls outside the swap %.2f)\n",
        per_frame(reply_waits), per_frame(swap_waits), per_frame(gl_waits) - per_frame(swap_waits),
        per_frame(reply_waits) - per_frame(gl_waits), per_frame(xlib_syncs) - per_frame(swap_syncs));
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ---- The sphere's vertex stream, captured from the program's own strips ----

bool capturing = false;
struct Vertex {
    float s, t, x, y, z;
};
std::vector<Vertex> captured;
float pending_s = 0, pending_t = 0;

template <typename Fn>
Fn next_gl(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
void glTexCoord2f(GLfloat s, GLfloat t) {
    static const auto real = next_gl<decltype(&::glTexCoord2f)>("glTexCoord2f");
    if (capturing) {
        pending_s = s;
        pending_t = t;
        return;
    }
    real(s, t);
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    static const auto real = next_gl<decltype(&::glVertex3f)>("glVertex3f");
    if (capturing) {
        captured.push_back({pending_s, pending_t, x, y, z});
        return;
    }
    real(x, y, z);
}
}

namespace {

std::atomic<long> swaps{0};
win32::BOOL (*real_swap)(win32::HDC) = nullptr;
win32::BOOL counting_swap(win32::HDC dc) {
    ++swaps;
    return real_swap(dc);
}

void pump_pending() {
    win32::MSG msg;
    while (win32::PeekMessageA(&msg, 0, 0, 0, win32::PM_REMOVE)) {
        win32::TranslateMessage(&msg);
        win32::DispatchMessageA(&msg);
    }
}

// Milliseconds per call, each call finished (glFinish), as the median of several rounds so a busy
// machine's bursts weigh less.
template <typename Step>
double ms_per_call(int rounds, int calls, Step step) {
    step();
    glFinish();
    std::vector<double> per_call;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        for (int i = 0; i < calls; ++i) {
            step();
            glFinish();
        }
        per_call.push_back(seconds_since(t0) * 1000 / calls);
    }
    return median(std::move(per_call));
}

// The floor: the same 32 strips from one vertex buffer, with the same clear, matrices and swap.
struct VertexBufferSphere {
    GLuint buffer = 0;
    GLsizei strips = 32, per_strip = 130;

    VertexBufferSphere() {
        capturing = true;  // only the empty begin/end pairs reach GL meanwhile
        Form1::emit_sphere();
        capturing = false;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(captured.size() * sizeof(Vertex)), captured.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    void draw(Form1& f) {
        // The floor must turn and scale as list_redraw does; viewer/camera.cpp keeps its steps to itself,
        // so they are written again here, and the ratio printed against list_redraw makes a drift show.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(f.rotation_x, 1, 0, 0);
        glRotatef(f.rotation_y, 0, 1, 0);
        glRotatef(f.rotation_z, 0, 0, 1);
        glScalef(f.sphere_scale, f.sphere_scale, f.sphere_scale);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor3f(1, 1, 1);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(0));
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(2 * sizeof(float)));
        for (GLsizei i = 0; i < strips; ++i) glDrawArrays(GL_QUAD_STRIP, i * per_strip, per_strip);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        win32::SwapBuffers(f.Picture1.hDC());
    }
};

// Moves the pointer `moves` times around a circle inside the screen's edge bands, `pause_us` apart, and
// pumps the viewer's messages meanwhile; prints the frames drawn and how long drawing went on after the
// last move.
void run_moves(Form1& f, xharness::Xvfb& server, const char* name, int moves, int pause_us) {
    Display* mover = xharness::open_display(server.display_name());
    std::atomic<bool> done{false};
    Clock::time_point last_move;
    swaps = 0;
    const auto t0 = Clock::now();
    std::thread input([&] {
        for (int i = 0; i < moves; ++i) {
            const double a = i * 0.05;
            xharness::move_pointer(mover, 960 + static_cast<int>(300 * std::cos(a)),
                                   540 + static_cast<int>(200 * std::sin(a)));
            if (pause_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
        }
        last_move = Clock::now();
        done = true;
    });
    long swaps_at_last_move = -1, seen = 0;
    Clock::time_point last_swap_seen = Clock::now();
    for (;;) {
        f.tour_tick = 0;
        pump_pending();
        if (swaps != seen) {
            seen = swaps;
            last_swap_seen = Clock::now();
        }
        if (done && swaps_at_last_move < 0) swaps_at_last_move = swaps;
        if (done && seconds_since(last_swap_seen) > 0.5) break;
        if (seconds_since(t0) > 120) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    input.join();
    XCloseDisplay(mover);
    const double moving_s = std::chrono::duration<double>(last_move - t0).count();
    const double drawing_s = std::chrono::duration<double>(last_swap_seen - t0).count();
    const double settle_s = std::chrono::duration<double>(last_swap_seen - last_move).count();
    std::printf(
        "mouse moves, %-10s %d moves in %.2f s: %ld frames in %.2f s, %.1f frames/s; "
        "last frame %.3f s after the last move (%ld frames after it)\n",
        name, moves, moving_s, static_cast<long>(swaps), drawing_s, static_cast<double>(swaps) / drawing_s,
        std::max(0.0, settle_s), swaps - swaps_at_last_move);
}

// The saver itself on a server of its own, timed from outside: CPU of all its threads (schedstat) sampled
// every 100 ms, its frames and round trips from the probe's trace. The idle figure spans the wait
// between the start-up frames and the tour's first frame (trimmed by 0.5 s and 0.1 s); the turning
// figure starts 1.5 s after the tour's first frame, past the zoom (ticks 250..300).
void saver_from_outside() {
    if (sanitized_build) {
        std::printf("the saver from outside: not measured in a sanitized build\n");
        return;
    }
    using bench_trace::now_ns;
    using bench_trace::Record;
    try {
        xharness::Xvfb server(1920, 1080);
        bench_watch::PanoramaWatch watch(server.display_name());
        // The saver makes its drive C: (folder/c) itself, private to this user.
        const xharness::PrivateFolder folder("orv-bench-redraw");
        const std::string trace_path = (folder.path / "trace").string();
        struct Sample {
            std::int64_t t, cpu;
        };
        std::vector<Sample> samples;
        bench_watch::Seen seen;
        {
            xharness::Child saver({ORV_BENCH_OURS, "/S"}, {{"DISPLAY", server.display_name()},
                                                           {"ORVELANTO_DRIVE_C", (folder.path / "c").string()},
                                                           {"LD_PRELOAD", ORV_BENCH_PROBE},
                                                           {bench_trace::file_variable, trace_path}});
            seen = watch.wait(saver.pid(), 30000);
            const std::int64_t end = seen.frame_ns + 12'000'000'000;
            while (seen.found && now_ns() < end && saver.running()) {
                samples.push_back({now_ns(), bench_watch::cpu_ns(saver.pid())});
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!seen.found || !saver.running()) {
                std::printf("the saver from outside: it %s\n%s", seen.found ? "ended early" : "showed no panorama",
                            saver.output().c_str());
                samples.clear();
            }
        }
        const std::vector<Record> trace = bench_trace::read_trace(trace_path);
        if (samples.size() < 2) return;

        // CPU share between two moments, from the samples inside them; -1 when there are not two.
        const auto cpu_share = [&](std::int64_t from, std::int64_t to) {
            const Sample* a = nullptr;
            const Sample* b = nullptr;
            for (const Sample& s : samples) {
                if (s.t < from || s.t > to) continue;
                if (!a) a = &s;
                b = &s;
            }
            if (!a || a == b) return -1.0;
            return static_cast<double>(b->cpu - a->cpu) / static_cast<double>(b->t - a->t);
        };
        std::vector<const Record*> swap_begins;
        const Record* last_startup_swap_end = nullptr;
        for (const Record& r : trace) {
            if (r.event == "swap_begin" && r.ns > seen.frame_ns + 1'000'000'000) swap_begins.push_back(&r);
            if (r.event == "swap_end" && r.ns <= seen.frame_ns + 1'000'000'000) last_startup_swap_end = &r;
        }
        const std::int64_t last_sample = samples.back().t;
        const std::int64_t tour_start = swap_begins.empty() ? last_sample : swap_begins.front()->ns;
        const double idle = cpu_share(seen.frame_ns + 500'000'000, tour_start - 100'000'000);
        std::printf("the saver from outside (orvelanto /S, its own server):\n");
        if (idle >= 0) {
            std::printf("  idle wait        CPU %.2f%% of one core over %.2f s", 100 * idle,
                        static_cast<double>(tour_start - 100'000'000 - seen.frame_ns - 500'000'000) / 1e9);
            if (last_startup_swap_end && !swap_begins.empty()) {
                const double seconds = static_cast<double>(tour_start - last_startup_swap_end->ns) / 1e9;
                std::printf(", round trips a second %.1f (XSync calls %.1f)",
                            static_cast<double>(swap_begins.front()->counters[bench_trace::reply_waits] -
                                                last_startup_swap_end->counters[bench_trace::reply_waits]) /
                                seconds,
                            static_cast<double>(swap_begins.front()->counters[bench_trace::xlib_syncs] -
                                                last_startup_swap_end->counters[bench_trace::xlib_syncs]) /
                                seconds);
            }
            std::printf("\n");
        }
        const std::int64_t turning = tour_start + 1'500'000'000;
        std::vector<const Record*> turning_swaps;
        for (const Record* r : swap_begins)
            if (r->ns >= turning && r->ns <= last_sample) turning_swaps.push_back(r);
        const double cores = cpu_share(turning, last_sample);
        if (cores < 0 || turning_swaps.size() < 2) {
            std::printf("  turning tour     not reached\n");
            return;
        }
        const Record& first = *turning_swaps.front();
        const Record& last = *turning_swaps.back();
        const double frames = static_cast<double>(turning_swaps.size() - 1);
        const auto per_frame = [&](bench_trace::Counter c) {
            return static_cast<double>(last.counters[c] - first.counters[c]) / frames;
        };
        std::printf("  turning tour     %.1f frames/s, CPU %.2f cores over %.2f s\n",
                    frames * 1e9 / static_cast<double>(last.ns - first.ns), cores,
                    static_cast<double>(last_sample - turning) / 1e9);
        print_round_trips_a_frame(per_frame);
    } catch (const std::exception& e) {
        std::printf("the saver from outside: %s\n", e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Once more with the probe in front: it counts the round trips. What LD_PRELOAD held before is put
    // back at once, so the X server and the saver started below do not get the probe from here.
    // An empty LD_PRELOAD stands for none.
    const auto put_back_preload = [](const std::string& before) {
        if (!before.empty()) {
            setenv("LD_PRELOAD", before.c_str(), 1);
        } else {
            unsetenv("LD_PRELOAD");
        }
        unsetenv("ORV_BENCH_PRELOAD_BEFORE");
    };
    if (const char* before = std::getenv("ORV_BENCH_PRELOAD_BEFORE")) {
        put_back_preload(before);
    } else if (!sanitized_build && std::filesystem::exists(ORV_BENCH_PROBE)) {
        const char* held = std::getenv("LD_PRELOAD");
        const std::string before_now = held ? held : "";
        setenv("ORV_BENCH_PRELOAD_BEFORE", before_now.c_str(), 1);
        setenv("LD_PRELOAD", (std::string(ORV_BENCH_PROBE) + (held ? ":" + before_now : "")).c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("bench-redraw: running again with the probe");  // goes on without it
        put_back_preload(before_now);
    }
    xharness::Xvfb server(1920, 1080);
    server.make_default();
    // The viewer makes its drive C: (folder/c) itself, private to this user. The folder goes before the
    // _exit at the end, which runs no destructor.
    std::optional<xharness::PrivateFolder> folder(std::in_place, "orv-bench-redraw");
    setenv("ORVELANTO_DRIVE_C", (folder->path / "c").c_str(), 1);

    Form1& f = form1();
    f.Show();
    pump_pending();
    real_swap = platform::backend().SwapBuffers;
    platform::backend().SwapBuffers = &counting_swap;
    std::printf("screen 1920x1080, renderer %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    // One turn as the mouse look and the tour make it; one field-of-view change; the floor. Measured in
    // alternating rounds so that the three see the same machine.
    VertexBufferSphere floor_sphere;
    std::vector<double> list_rounds, full_rounds, floor_rounds;
    for (int round = 0; round < 7; ++round) {
        list_rounds.push_back(ms_per_call(1, 40, [&] {
            f.rotation_y += 0.125f;
            f.list_redraw();
        }));
        floor_rounds.push_back(ms_per_call(1, 40, [&] {
            f.rotation_y += 0.125f;
            floor_sphere.draw(f);
        }));
        full_rounds.push_back(ms_per_call(1, 6, [&] {
            f.field_of_view = f.field_of_view == 100 ? 101 : 100;
            f.full_redraw();
        }));
    }
    const double list_ms = median(list_rounds), full_ms = median(full_rounds), floor_ms = median(floor_rounds);
    std::printf("list_redraw        %8.3f ms  (%.2fx the floor)\n", list_ms, list_ms / floor_ms);
    std::printf("full_redraw        %8.3f ms  (two frames, list compiled twice)\n", full_ms);
    std::printf("floor (VBO sphere) %8.3f ms  (%zu vertices)\n", floor_ms, captured.size());

    // Real pointer moves from another client while the viewer runs its messages: a burst as fast as XTest
    // goes (at most one move waits in the queue, so the view must settle soon after the last), then a
    // long paced run.
    run_moves(f, server, "burst", 1000, 0);
    run_moves(f, server, "paced 1 ms", 2000, 1000);

    // The idle wait: ticks 1..249 draw nothing; the loop should sleep between them.
    win32::MSG msg;
    {
        f.tour_tick = 0;
        swaps = 0;
        const RoundTrips trips0 = RoundTrips::now();
        const double cpu0 = cpu_seconds();
        const auto t0 = Clock::now();
        while (f.tour_tick < 249 && win32::GetMessageA(&msg, 0, 0, 0) > 0) {
            win32::TranslateMessage(&msg);
            win32::DispatchMessageA(&msg);
        }
        const double wall = seconds_since(t0), cpu = cpu_seconds() - cpu0;
        const RoundTrips trips = RoundTrips::now();
        std::printf("idle wait          249 ticks in %.2f s (%.1f ticks/s), CPU %.2f%% of one core, %ld frames\n", wall,
                    249 / wall, 100 * cpu / wall, static_cast<long>(swaps));
        if (probe_counters()) {
            std::printf("                   round trips a tick %.2f (XSync calls %.2f)\n",
                        static_cast<double>(trips[bench_trace::reply_waits] - trips0[bench_trace::reply_waits]) / 249,
                        static_cast<double>(trips[bench_trace::xlib_syncs] - trips0[bench_trace::xlib_syncs]) / 249);
        }
    }

    // The tour: ticks 250..300 zoom out and in, from 300 on every tick turns the view by a list_redraw.
    {
        while (f.tour_tick < 300 && win32::GetMessageA(&msg, 0, 0, 0) > 0) {
            win32::TranslateMessage(&msg);
            win32::DispatchMessageA(&msg);
        }
        constexpr int ticks = 320;
        swaps = 0;
        const RoundTrips trips0 = RoundTrips::now();
        const double cpu0 = cpu_seconds();
        const auto t0 = Clock::now();
        while (f.tour_tick < 300 + ticks && win32::GetMessageA(&msg, 0, 0, 0) > 0) {
            win32::TranslateMessage(&msg);
            win32::DispatchMessageA(&msg);
        }
        const double wall = seconds_since(t0), cpu = cpu_seconds() - cpu0;
        const RoundTrips trips = RoundTrips::now();
        const double frames = static_cast<double>(swaps);
        std::printf(
            "turning tour       %d ticks in %.2f s: %ld frames, %.1f frames/s, CPU %.2f cores "
            "(every thread of the process)\n",
            ticks, wall, static_cast<long>(swaps), frames / wall, cpu / wall);
        if (probe_counters() && frames > 0) {
            const auto per_frame = [&](bench_trace::Counter c) {
                return static_cast<double>(trips[c] - trips0[c]) / frames;
            };
            print_round_trips_a_frame(per_frame);
        }
    }

    saver_from_outside();

    folder.reset();
    std::fflush(stdout);
    _exit(0);  // the viewer's windows and context go with the process, as the saver's own end does
}
