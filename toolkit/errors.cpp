#include "toolkit/errors.h"

#include <cstdio>

#include "platform/win32.h"

namespace toolkit {

void unhandled_error(const Error& error) {
    std::fprintf(stderr, "Run-time error '%d': %s\n", error.number(), error.what());
    std::fflush(stderr);
    win32::ExitProcess(1);
}

}  // namespace toolkit
