// The check of a BMP file's headers before its pixels go to OpenGL.
#include "viewer/texture_file.h"

namespace texture_file {

std::int64_t upload_bytes(std::int32_t width, std::int32_t height, std::int16_t bit_count) {
    if (bit_count != 24) return 0;
    if (width < 1 || width > max_side || height < 1 || height > max_side) return 0;
    const std::int64_t row = (static_cast<std::int64_t>(width) * 3 + 3) / 4 * 4;
    return row * height;
}

}  // namespace texture_file
