// The tests' "program ended" signal. Where the program would end its process (toolkit::End, or
// ExitProcess after an error box), a test puts end_by_exception in the platform table's ExitProcess, so the
// end becomes an exception that unwinds to the test instead of taking the test process with it.
#pragma once

#include "platform/win32.h"

namespace orv_test {

struct ProgramEnded {
    unsigned code;  // the exit code the program asked for
};

// An ExitProcess replacement: throws ProgramEnded{code}.
[[noreturn]] void end_by_exception(win32::UINT code);

}  // namespace orv_test
