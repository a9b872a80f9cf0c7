// Time spent in libjpeg's decoding calls, measured by standing in front of them (jpeg_timing.cpp).
// Kept apart from the platform headers: jpeglib.h defines TRUE and FALSE as macros.
#pragma once

namespace jpeg_timing {

double now_ms();        // CLOCK_MONOTONIC in milliseconds
extern bool timing;     // while true, decoding calls are timed
extern double first_call_ms;  // when the first timed call began; 0 before
extern double total_ms;       // time inside timed calls

}  // namespace jpeg_timing
