// Stands in for x11_gl.cpp (pixel formats, palettes, GL contexts) until it lands: the GL entries of the
// table stay empty. Delete this file when x11_gl.cpp arrives.
#include "platform/backend.h"
#include "platform/x11_internal.h"

namespace platform {

void fill_x11_gl(Backend&) {}

}  // namespace platform
