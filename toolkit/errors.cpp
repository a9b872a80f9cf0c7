#include "toolkit/errors.h"

#include <cstdio>

#include "platform/printable.h"
#include "platform/win32.h"

namespace toolkit {

void unhandled_error(const Error& error) {
    // A description may hold a path or a form's caption, from settings: escaped for the terminal.
    std::fprintf(stderr, "Run-time error '%d': %s\n", error.number(), platform::printable(error.what()).c_str());
    std::fflush(stderr);
    win32::ExitProcess(1);
}

}  // namespace toolkit
