// A picture taken from the screen, as grabs return it and save_png writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace xharness {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row-major, top row first

    // Throws std::out_of_range outside the picture.
    std::uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            throw std::out_of_range("Image::at(" + std::to_string(x) + ", " + std::to_string(y) + ") outside " +
                                    std::to_string(width) + "x" + std::to_string(height));
        }
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
    bool empty() const { return width == 0 || height == 0; }
};

}  // namespace xharness
