/*
 * Writes an Image as an 8-bit RGB PNG through libpng's simplified API, after unpacking each
 * 0x00RRGGBB pixel into three bytes.
 */
#include "tools/xharness/png.h"

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xharness {

bool save_png(const Image& image, const std::string& path) {
    if (image.empty() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) return false;

    // Three bytes per pixel, R then G then B, with no row padding: a 2x2 image gives 12 bytes.
    // This is the layout that PNG_FORMAT_RGB with a row stride of 0 expects.
    std::vector<std::uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (std::uint32_t p : image.pixels) {
        rgb.push_back(static_cast<std::uint8_t>(p >> 16));
        rgb.push_back(static_cast<std::uint8_t>(p >> 8));
        rgb.push_back(static_cast<std::uint8_t>(p));
    }

    // libpng's simplified interface: it reports errors by its return value, with no setjmp on our side.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    // Releases whatever libpng kept for the write, whether or not the write succeeded.
    png_image_free(&png);
    return written;
}

}  // namespace xharness
