// Test harness for X11 end-to-end tests, one header per concern, all included here:
//   process.h        spawned children with captured output, polling with a time limit
//   xvfb.h           a private Xvfb per test process
//   windows.h        window search by title, inside window-manager frames too
//   grab.h, image.h  pixel grabs
//   png.h            PNG screenshots
//   input.h          XTest keys, buttons and pointer moves
//   request_watch.h  the requests a client makes, in the server's order (RECORD)
//   paths.h          the build folder and the test artifacts
//
// None of them includes Xlib.h (whose macros clash with other headers); they declare the three Xlib types
// they need exactly as Xlib does (x11_types.h). Include <X11/Xlib.h> yourself for anything more.
#pragma once

#include "tools/xharness/grab.h"
#include "tools/xharness/image.h"
#include "tools/xharness/input.h"
#include "tools/xharness/paths.h"
#include "tools/xharness/png.h"
#include "tools/xharness/process.h"
#include "tools/xharness/request_watch.h"
#include "tools/xharness/windows.h"
#include "tools/xharness/x11_types.h"
#include "tools/xharness/xvfb.h"
