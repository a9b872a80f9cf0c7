// One private Xvfb for a whole test process, made the default display before the platform opens its
// connection, which it keeps: a test executable asks for it once, at namespace scope, before any other
// global environment of its own that needs the display.
//
//   [[maybe_unused]] const bool xvfb = orv_test::use_process_xvfb(640, 480);
#pragma once

#include "tools/xharness/xharness.h"

namespace orv_test {

enum class XvfbEnd {
    after_the_tests,   // stopped once the last test has run
    with_the_process,  // left running for what still talks to it while the process exits; it dies with it
};

// Starts the server before the first test (a GoogleTest global environment). Returns true.
bool use_process_xvfb(int width, int height, XvfbEnd end = XvfbEnd::after_the_tests);

// The server, while the tests run.
xharness::Xvfb& process_xvfb();

}  // namespace orv_test
