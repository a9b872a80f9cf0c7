/*
 * Turns the program's requested exit into a ProgramEnded exception that carries its code.
 */
#include "tests/support/program_ended.h"

namespace orv_test {

void end_by_exception(win32::UINT code) { throw ProgramEnded{code}; }

}  // namespace orv_test
