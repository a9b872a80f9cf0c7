// The core's one state (core.h).
#include <utility>

#include "platform/core.h"

namespace platform {

Core& core() {
    // Never destroyed: a program's static objects may still destroy their windows while the process exits.
    static Core* const c = new Core;
    return *c;
}

void reset_core() {
    Core& c = core();
    Core::Lasting lasting = std::move(c.lasting);
    c = Core{};
    c.lasting = std::move(lasting);
}

}  // namespace platform
