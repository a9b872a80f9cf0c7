// What the texture load may hand to OpenGL from a BMP file it reads back. The file is our own, but it
// sits on disk between the write and the read, so its headers are checked before any byte is used.
#pragma once

#include <cstdint>

namespace texture_file {

// The largest width or height accepted from a header.
constexpr std::int32_t max_side = 16384;

// The bytes OpenGL reads for the picture the headers describe: 24-bit B,G,R rows, each padded to a
// multiple of four bytes (the default unpack alignment, which is also the BMP row padding). 0 when the
// headers describe anything else: another bit count, or a width or height that is not 1 to max_side.
std::int64_t upload_bytes(std::int32_t width, std::int32_t height, std::int16_t bit_count);

}  // namespace texture_file
