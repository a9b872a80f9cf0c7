#include "bench/common/watch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <poll.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bench/common/trace.h"

namespace bench_watch {

using bench_trace::now_ns;

namespace {

constexpr int sampled_rows = 9;
constexpr int sample_step = 4;  // every 4th pixel of a sampled row

// One report of drawing: one rectangle of one drawing request (a request that drew several rectangles
// sends them in a row, all but the last marked `more`).
struct Report {
    unsigned long serial = 0;  // the last of our requests the server had handled when it drew
    unsigned long stamp = 0;   // the server's millisecond time stamp
    std::int64_t received_ns = 0;
    long area = 0;
    bool more = false;
};

// The server stamps with CLOCK_MONOTONIC in milliseconds, cut to 32 bits: put the stamp back on our
// nanosecond scale by the time it was received (the stamp is a whole millisecond, so take its middle).
// A stamp that does not fit a sane delay means the server's clock is another one: take the receipt.
std::int64_t stamp_ns(unsigned long stamp, std::int64_t received_ns) {
    const std::int64_t received_ms = received_ns / 1000000;
    const std::uint32_t delay = static_cast<std::uint32_t>(static_cast<std::uint64_t>(received_ms) & 0xFFFFFFFFu) -
                                static_cast<std::uint32_t>(stamp);
    if (delay > 60000) return received_ns;
    return (received_ms - delay) * 1000000 + 500000;
}

}  // namespace

PanoramaWatch::PanoramaWatch(const std::string& display_name) {
    dpy_ = XOpenDisplay(display_name.c_str());
    if (!dpy_) throw std::runtime_error("cannot open display " + display_name);
    int error_base = 0;
    if (!XDamageQueryExtension(dpy_, &damage_event_, &error_base)) {
        XCloseDisplay(dpy_);
        throw std::runtime_error("the X server has no DAMAGE extension");
    }
    width_ = DisplayWidth(dpy_, DefaultScreen(dpy_));
    height_ = DisplayHeight(dpy_, DefaultScreen(dpy_));
    // Raw rectangles: one report per drawing, each with its own time stamp, nothing to acknowledge.
    damage_ = XDamageCreate(dpy_, DefaultRootWindow(dpy_), XDamageReportRawRectangles);
    XSync(dpy_, False);
}

PanoramaWatch::~PanoramaWatch() {
    XDamageDestroy(dpy_, damage_);
    XCloseDisplay(dpy_);
}

void PanoramaWatch::forget_reports() { XSync(dpy_, True); }

Look PanoramaWatch::look() {
    Look result;
    const Window root = DefaultRootWindow(dpy_);
    long lit = 0;
    for (int r = 0; r < sampled_rows; ++r) {
        const int y = (2 * r + 1) * height_ / (2 * sampled_rows);
        XImage* row = XGetImage(dpy_, root, 0, y, static_cast<unsigned>(width_), 1, AllPlanes, ZPixmap);
        if (!row) continue;
        for (int x = sample_step / 2; x < width_; x += sample_step) {
            const auto p = static_cast<std::uint32_t>(XGetPixel(row, x, 0) & 0xFFFFFF);
            result.samples.push_back(p);
            if (std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) > 16) ++lit;
        }
        XDestroyImage(row);
    }
    if (result.samples.empty()) return result;
    result.lit = static_cast<double>(lit) / static_cast<double>(result.samples.size());
    std::vector<std::uint32_t> distinct = result.samples;
    std::sort(distinct.begin(), distinct.end());
    result.colours = static_cast<int>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
    return result;
}

Seen PanoramaWatch::wait(pid_t pid, int timeout_ms) {
    Seen seen;
    const std::int64_t deadline = now_ns() + static_cast<std::int64_t>(timeout_ms) * 1000000;
    // Reports of drawing that no look has covered yet: a look covers what was drawn before the server
    // handled its first request; what was drawn while it looked is left for the next look.
    std::vector<Report> uncovered;
    const auto take_reports = [&] {
        const std::int64_t received = now_ns();
        while (XPending(dpy_) > 0) {
            XEvent event;
            XNextEvent(dpy_, &event);
            if (event.type != damage_event_ + XDamageNotify) continue;
            const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(event);
            uncovered.push_back({d.serial, d.timestamp, received, static_cast<long>(d.area.width) * d.area.height,
                                 d.more != 0});
        }
    };
    for (;;) {
        take_reports();
        if (uncovered.empty()) {
            const std::int64_t left_ms = (deadline - now_ns()) / 1000000;
            if (left_ms <= 0) return seen;
            pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left_ms, 100)));
            continue;
        }
        const unsigned long first_serial = NextRequest(dpy_);
        Look now = look();
        take_reports();  // the reports that came before the look's answers
        if (!now.shows_panorama()) {
            if (now.lit >= seen.before.lit) seen.before = std::move(now);
            std::erase_if(uncovered, [&](const Report& r) { return r.serial < first_serial; });
            if (now_ns() > deadline) return seen;
            continue;
        }
        seen.vm_hwm_kb = vm_hwm_kb(pid);
        // The frame is the last request since the previous look that drew over half the screen (the
        // swap that put the panorama up); without one, the first drawing that was reported.
        const Report* frame = &uncovered.front();
        long area = 0;
        for (const Report& r : uncovered) {
            area += r.area;
            if (!r.more) {
                if (area * 2 >= static_cast<long>(width_) * height_) {
                    frame = &r;
                    ++seen.large_drawings;
                }
                area = 0;
            }
        }
        seen.found = true;
        seen.frame_ns = stamp_ns(frame->stamp, frame->received_ns);
        seen.received_ns = frame->received_ns;
        seen.look = std::move(now);
        return seen;
    }
}

long vm_hwm_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

std::int64_t cpu_ns(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::int64_t total = 0;
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        std::int64_t on_cpu = 0;
        if (schedstat >> on_cpu) total += on_cpu;
    }
    closedir(dir);
    return total;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace bench_watch
