/*
 * Records X protocol errors in a flag shared by every trap, through a swapped-in handler. An XSync
 * before installing it, on each query and before restoring the previous handler makes pending
 * requests report first.
 */
#include "tools/xharness/error_trap.h"

namespace xharness::detail {

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    caught_ = false;
    previous_ = XSetErrorHandler(&ErrorTrap::handler);
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool ErrorTrap::failed() {
    XSync(display_, False);
    return caught_;
}

int ErrorTrap::handler(Display*, XErrorEvent*) {
    caught_ = true;
    return 0;
}

}  // namespace xharness::detail
