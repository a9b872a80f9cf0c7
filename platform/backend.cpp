// The table of platform functions, filled in one place with the backend's implementations.
#include "platform/backend.h"

#include "platform/impl.h"

namespace platform {

Backend& backend() {
    // Every entry of the list, by name: an entry cannot be left out, and one without an implementation
    // does not link.
    static Backend table{
#define WIN32_CALL(ret, name, params, args) .name = impl::name,
#include "platform/win32_calls.h"
#undef WIN32_CALL
    };
    return table;
}

}  // namespace platform
