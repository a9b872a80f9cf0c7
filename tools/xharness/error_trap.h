// Inside the harness only: X protocol errors caught instead of ending the process, for looking at windows
// that may vanish while they are looked at.
#pragma once

#include <X11/Xlib.h>

namespace xharness::detail {

// Catches X protocol errors for its lifetime instead of letting Xlib's default handler end the process.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool failed();  // whether any request made so far in its lifetime failed

private:
    static int handler(Display*, XErrorEvent*);
    static inline bool caught_ = false;
    Display* display_;
    XErrorHandler previous_;
};

}  // namespace xharness::detail
