// A private X server (Xvfb) for one test process, on a display number the server picks itself.
#pragma once

#include <sys/types.h>

#include <string>

#include "tools/xharness/x11_types.h"

namespace xharness {

// A private X server for one test process. Any failure to start throws std::runtime_error with
// Xvfb's own output in the message; nothing here waits without a time limit.
class Xvfb {
public:
    explicit Xvfb(int width = 1024, int height = 768, int depth = 24);
    ~Xvfb();  // closes the harness's own connection, then terminates and reaps the server
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display_name() const { return name_; }  // ":N"
    void make_default();  // DISPLAY=:N for this process and so for the children it starts
    // Xft.dpi in the server's resource database, as a desktop session sets it; clients read it when they
    // connect, so set it before starting them.
    void set_xft_dpi(int dpi);
    Display* display();  // a connection owned by this object, opened on first use
    int width() const { return width_; }
    int height() const { return height_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int log_fd_ = -1;
    std::string name_;
    int width_, height_;
    Display* display_ = nullptr;
};

Display* open_display(const std::string& name);  // XOpenDisplay; nullptr on failure

}  // namespace xharness
