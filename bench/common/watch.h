// Watching a private X server's screen from outside the program under test: the first frame that shows
// the panorama, told by its pixels, and the figures of a process read from /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
typedef struct _XDisplay Display;
}

namespace bench_watch {

// What a look at the screen found: the share of sampled pixels that are not black, and how many
// different colours they have. The panorama lights most of the screen in thousands of colours; the
// first, black frame lights nothing, a window background or the root's pattern shows one or two.
struct Look {
    double lit = 0;
    int colours = 0;
    std::vector<std::uint32_t> samples;  // 0xRRGGBB, row by row
    bool shows_panorama() const { return lit >= 0.5 && colours >= 64; }
};

// The frame that first showed the panorama.
struct Seen {
    bool found = false;
    std::int64_t frame_ns = 0;     // when the server reported the frame's drawing (its damage time stamp)
    std::int64_t received_ns = 0;  // when this side received that report
    long vm_hwm_kb = 0;            // the process's peak resident memory, read once the frame was seen
    Look look;                     // the look that showed it
    Look before;                   // the most lit look before it (to show the margin of the check)
    int large_drawings = 0;        // drawings over half the screen that look covered (1 when unambiguous)
};

// Reports of drawing on the whole screen (a DAMAGE object on the root window, which covers the windows
// inside it); after each batch of reports a few rows of the screen are read back and looked at.
class PanoramaWatch {
public:
    explicit PanoramaWatch(const std::string& display_name);  // throws when the server has no DAMAGE
    ~PanoramaWatch();
    PanoramaWatch(const PanoramaWatch&) = delete;
    PanoramaWatch& operator=(const PanoramaWatch&) = delete;

    Display* display() { return dpy_; }
    void forget_reports();  // before a run: drops the reports of earlier drawing
    // Waits up to timeout_ms for the first frame that shows the panorama; pid's VmHWM is read once seen.
    Seen wait(pid_t pid, int timeout_ms);

private:
    Look look();  // a few rows of the screen, read back now

    Display* dpy_ = nullptr;
    int damage_event_ = 0;
    unsigned long damage_ = 0;
    int width_ = 0, height_ = 0;
};

long vm_hwm_kb(pid_t pid);       // peak resident memory of a running process; 0 when unreadable
std::int64_t cpu_ns(pid_t pid);  // CPU time of all of a process's threads so far (schedstat)
std::string load_average();      // the first three fields of /proc/loadavg

}  // namespace bench_watch
