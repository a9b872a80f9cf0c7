// Each platform call goes through the backend table.
#include <cstdlib>

#include "platform/backend.h"

namespace win32 {

#define WIN32_CALL(ret, name, params, args) \
    ret name params { return platform::backend().name args; }
// A replacement that returns after all (a test's) must not fall off the end of a call that never returns.
#define WIN32_CALL_NORETURN(name, params, args) \
    [[noreturn]] void name params {             \
        platform::backend().name args;          \
        std::abort();                           \
    }
#include "platform/win32_calls.h"
#undef WIN32_CALL
#undef WIN32_CALL_NORETURN

}  // namespace win32
