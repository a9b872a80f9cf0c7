// Module FareÖğren: reads the cursor's screen position into a point of its own.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace FareÖğren {

// The position of the last read; (0, 0) until the first one. Separate from Fare::cursor_point.
extern win32::POINT probe_point;

// Each reads the cursor afresh into probe_point and returns one coordinate of it, whatever the read
// reported.
std::int32_t cursor_x();
std::int32_t cursor_y();

}  // namespace FareÖğren
