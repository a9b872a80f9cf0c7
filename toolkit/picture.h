// Pictures: built-in JPEG pictures (baseline and progressive), decoded with libjpeg-turbo, and the
// picture save as a 24-bit BMP file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace toolkit {

class Picture {
public:
    Picture() = default;
    // Keeps a view of `jpeg` (built-in bytes that live as long as the program) and reads its size.
    // A JPEG that does not decode gives the empty picture.
    static Picture from_jpeg(std::span<const std::uint8_t> jpeg);
    // Top-down rows of 3-byte B,G,R pixels, no padding.
    static Picture from_pixels(int width, int height, std::vector<std::uint8_t> bgr);

    bool empty() const { return width_ == 0 || height_ == 0; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Top-down B,G,R rows, decoded on first use and kept. Empty when the picture is empty or fails to decode.
    const std::vector<std::uint8_t>& pixels() const;
    // Hands each top-down B,G,R row to `row` without keeping the whole picture. False when decoding fails.
    bool for_each_row(const std::function<void(int y, const std::uint8_t* bgr)>& row) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::span<const std::uint8_t> jpeg_;
    std::shared_ptr<std::vector<std::uint8_t>> pixels_;
};

// The bytes of a 24-bit BMP file of the picture: 14-byte file header, 40-byte information header, no
// palette, rows bottom-up, B,G,R, each row padded to a multiple of four bytes.
std::vector<std::uint8_t> bmp_bytes(const Picture& picture);
// Writes that file at a program path (see files.h); raises toolkit::Error when the picture is empty or the
// file cannot be written. Decodes row by row, so it never holds the whole picture in memory twice.
void SavePicture(const Picture& picture, const std::string& path);

}  // namespace toolkit
