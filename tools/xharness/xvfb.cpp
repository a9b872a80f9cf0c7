/*
 * Starts a private Xvfb, learns the display number it picks from a pipe passed with -displayfd,
 * and returns only once a client can connect. Reading the number and probing the connection share
 * one 30 s deadline. Any failure stops the server, collects its captured output and throws it in
 * the message. The destructor closes the connection that display() opens lazily, then stops the
 * server; set_xft_dpi writes through that same connection.
 */
#include "tools/xharness/xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tools/xharness/deadline.h"
#include "tools/xharness/process_internal.h"

namespace xharness {

using detail::Clock;
using detail::remaining_ms;

Xvfb::Xvfb(int width, int height, int depth) : width_(width), height_(height) {
    constexpr int kStartTimeoutMs = 30000;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of any other program this process later execs.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("Xvfb: pipe: " + std::string(std::strerror(errno)));
    log_fd_ = detail::make_capture_file();
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    try {
        pid_ = detail::spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                              "-noreset"},
                             {}, log_fd_, fds[1]);
    } catch (const std::exception& e) {
        close(fds[0]);
        close(fds[1]);
        close(log_fd_);
        throw std::runtime_error(std::string(e.what()) + " (is the xvfb package installed?)");
    }
    // Dropping the parent's write end lets read report end-of-file once Xvfb exits or closes its
    // end, which the loop below treats as failure.
    close(fds[1]);

    int ready_fd = fds[0];
    // Reports a start failure: stops the server with a 1000 ms limit, reads the whole captured
    // log, closes every descriptor still open and throws.
    auto fail = [&](const std::string& why) {
        if (ready_fd >= 0) close(ready_fd);
        detail::stop_and_reap(pid_, 1000);
        pid_ = -1;
        std::string log = detail::read_whole(log_fd_);
        close(log_fd_);
        log_fd_ = -1;
        throw std::runtime_error("Xvfb did not start: " + why + (log.empty() ? "" : "\n--- Xvfb output ---\n" + log));
    };

    // Xvfb picks a free display itself and writes its number and a newline to the pipe once it is ready.
    auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    std::string number;
    // Reads in chunks of up to 16 bytes until a newline arrives; for example "5\n" yields the name
    // ":5".
    while (number.empty() || number.back() != '\n') {
        int left = remaining_ms(deadline);
        if (left == 0) fail("no display number after " + std::to_string(kStartTimeoutMs / 1000) + " s");
        pollfd p{ready_fd, POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        // A poll timeout just loops, and the deadline check above then fails.
        if (r <= 0) continue;
        char c[16];
        ssize_t n = read(ready_fd, c, sizeof c);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("it exited or closed its display pipe");
        number.append(c, static_cast<std::size_t>(n));
    }
    close(ready_fd);
    ready_fd = -1;
    number.pop_back();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        fail("unexpected display number '" + number + "'");
    }
    name_ = ":" + number;

    // It said it is ready; still make sure a client gets in before any test talks to it.
    Display* probe = nullptr;
    // Retries every 20 ms within the same deadline, so the whole start never waits more than 30 s.
    while (!(probe = XOpenDisplay(name_.c_str()))) {
        if (remaining_ms(deadline) == 0) fail("display " + name_ + " refuses connections");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(probe);
}

Xvfb::~Xvfb() {
    if (display_) XCloseDisplay(display_);
    detail::stop_and_reap(pid_, 2000);
    if (log_fd_ >= 0) close(log_fd_);
}

void Xvfb::make_default() { setenv("DISPLAY", name_.c_str(), 1); }

void Xvfb::set_xft_dpi(int dpi) {
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    Display* d = display();
    // PropModeReplace overwrites the entire resource database; with dpi 96 it holds only
    // "Xft.dpi:\t96\n". XSync makes the server apply it before any client starts.
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(d, False);
}

Display* Xvfb::display() {
    // A failed open leaves display_ null, so the next call tries again.
    if (!display_) display_ = XOpenDisplay(name_.c_str());
    if (!display_) throw std::runtime_error("cannot open display " + name_);
    return display_;
}

Display* open_display(const std::string& name) { return XOpenDisplay(name.c_str()); }

}  // namespace xharness
