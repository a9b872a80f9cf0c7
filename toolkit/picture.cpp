// Pictures: JPEG decoding with libjpeg-turbo straight into B,G,R rows, and the 24-bit BMP writer.
#include "toolkit/picture.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <limits>
#include <new>

#include <jpeglib.h>

#include "toolkit/errors.h"
#include "toolkit/files_internal.h"

namespace toolkit {

namespace {

// Larger pictures are refused before anything is allocated for them (8192 x 8192).
constexpr std::uint64_t max_pixels = std::uint64_t{1} << 26;

// libjpeg reports errors by calling error_exit, which by default prints and calls exit(). Ours prints
// nothing and jumps back to the decode call. Warnings (corrupt data, a file that ends early and would
// be completed with grey) count as failures too.
struct SilentErrors {
    jpeg_error_mgr pub;  // first, so the library's pointer to it is a pointer to the whole
    std::jmp_buf jump;
};

[[noreturn]] void jump_back(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<SilentErrors*>(cinfo->err)->jump, 1); }

void on_message(j_common_ptr cinfo, int level) {
    if (level < 0) jump_back(cinfo);
}

void print_nothing(j_common_ptr) {}

struct DestroyOnExit {
    jpeg_decompress_struct* cinfo;
    ~DestroyOnExit() { jpeg_destroy_decompress(cinfo); }
};

using RowSink = void (*)(void* context, int y, const std::uint8_t* bgr);

// Reads the JPEG's size and, when `sink` is given, decodes it and hands each row to `sink`, top-down,
// as B,G,R. False on any error or warning; nothing is printed. A sink may throw.
bool decode(std::span<const std::uint8_t> jpeg, int* width, int* height, RowSink sink, void* context) {
    if (jpeg.empty() || jpeg.size() > std::numeric_limits<unsigned long>::max()) return false;
    jpeg_decompress_struct cinfo{};
    SilentErrors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jump_back;
    errors.pub.emit_message = on_message;
    errors.pub.output_message = print_nothing;
    DestroyOnExit destroy{&cinfo};  // before setjmp: a jump back must not skip it
    if (setjmp(errors.jump) != 0) return false;

    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (cinfo.image_width == 0 || cinfo.image_height == 0 ||
        std::uint64_t{cinfo.image_width} * cinfo.image_height > max_pixels)
        return false;
    *width = static_cast<int>(cinfo.image_width);
    *height = static_cast<int>(cinfo.image_height);
    if (sink == nullptr) return true;

    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3 || cinfo.output_width != cinfo.image_width ||
        cinfo.output_height != cinfo.image_height)
        return false;
    // One row, from the decoder's own pool, so it goes with the decoder whichever way this ends.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * 3, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        int y = static_cast<int>(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) return false;
        sink(context, y, row[0]);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

std::size_t row_stride(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

constexpr std::size_t bmp_header_size = 54;

// The whole file's size, or 0 when it does not fit the header's 32-bit field.
std::uint64_t bmp_file_size(const Picture& picture) {
    std::uint64_t size = bmp_header_size + std::uint64_t{row_stride(picture.width())} * std::uint64_t(picture.height());
    return size > std::numeric_limits<std::uint32_t>::max() ? 0 : size;
}

void put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

// The 14-byte file header and the 40-byte information header (uncompressed, 24 bits, bottom-up rows).
std::array<std::uint8_t, bmp_header_size> bmp_header(const Picture& picture, std::uint64_t file_size) {
    std::array<std::uint8_t, bmp_header_size> h{};
    auto pixel_bytes = static_cast<std::uint32_t>(file_size - bmp_header_size);
    h[0] = 'B';
    h[1] = 'M';
    put32(&h[2], static_cast<std::uint32_t>(file_size));
    put32(&h[10], bmp_header_size);  // pixel-data offset; reserved fields stay 0
    put32(&h[14], 40);               // information-header size
    put32(&h[18], static_cast<std::uint32_t>(picture.width()));
    put32(&h[22], static_cast<std::uint32_t>(picture.height()));  // positive: rows bottom-up
    put16(&h[26], 1);                                             // planes
    put16(&h[28], 24);                                            // bits per pixel
    put32(&h[34], pixel_bytes);                                   // image size; compression stays 0 (none)
    put32(&h[38], 2835);                                          // 72 dots per inch, as pixels per metre
    put32(&h[42], 2835);
    return h;  // colours used and important stay 0
}

// Hands the BMP's pixel data to `out(offset in the file, bytes, size)` a few rows at a time, decoding row
// by row: rows arrive top-down and the file holds them bottom-up, so each piece is filled from its end.
// False when the picture does not decode.
template <typename Out>
bool stream_bmp_pixels(const Picture& picture, Out&& out) {
    constexpr int rows_per_piece = 16;
    const int width = picture.width();
    const int height = picture.height();
    const std::size_t stride = row_stride(width);
    std::vector<std::uint8_t> piece(stride * static_cast<std::size_t>(std::min(height, rows_per_piece)), 0);
    int first = 0;  // top-down number of the piece's first row
    int count = std::min(height, rows_per_piece);
    return picture.for_each_row([&](int y, const std::uint8_t* bgr) {
        // The padding at each row's end was zeroed with the piece and is never written.
        std::memcpy(piece.data() + static_cast<std::size_t>(first + count - 1 - y) * stride, bgr,
                    static_cast<std::size_t>(width) * 3);
        if (y != first + count - 1) return;
        out(bmp_header_size + static_cast<std::uint64_t>(height - first - count) * stride, piece.data(),
            static_cast<std::size_t>(count) * stride);
        first += count;
        count = std::min(height - first, rows_per_piece);
    });
}

}  // namespace

Picture Picture::from_jpeg(std::span<const std::uint8_t> jpeg) {
    Picture picture;
    int width = 0;
    int height = 0;
    if (!decode(jpeg, &width, &height, nullptr, nullptr)) return picture;
    picture.width_ = width;
    picture.height_ = height;
    picture.jpeg_ = jpeg;
    picture.pixels_ = std::make_shared<std::vector<std::uint8_t>>();
    return picture;
}

Picture Picture::from_pixels(int width, int height, std::vector<std::uint8_t> bgr) {
    Picture picture;
    if (width <= 0 || height <= 0 ||
        bgr.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        return picture;
    picture.width_ = width;
    picture.height_ = height;
    picture.pixels_ = std::make_shared<std::vector<std::uint8_t>>(std::move(bgr));
    return picture;
}

// The shared cache is empty until the first decode. A decode that failed leaves it empty but with room
// reserved, so the picture is not decoded again on every call.
namespace {
bool failed_before(const std::vector<std::uint8_t>& cache) { return cache.empty() && cache.capacity() > 0; }
}  // namespace

const std::vector<std::uint8_t>& Picture::pixels() const {
    static const std::vector<std::uint8_t> none;
    if (empty() || !pixels_) return none;
    std::vector<std::uint8_t>& cache = *pixels_;
    if (!cache.empty() || failed_before(cache)) return cache;
    try {
        std::vector<std::uint8_t> decoded(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3);
        const std::size_t stride = static_cast<std::size_t>(width_) * 3;
        struct Target {
            std::uint8_t* data;
            std::size_t stride;
        } target{decoded.data(), stride};
        int width = 0;
        int height = 0;
        bool ok = decode(
            jpeg_, &width, &height,
            [](void* context, int y, const std::uint8_t* bgr) {
                auto* t = static_cast<Target*>(context);
                std::memcpy(t->data + static_cast<std::size_t>(y) * t->stride, bgr, t->stride);
            },
            &target);
        if (ok && width == width_ && height == height_) {
            cache = std::move(decoded);
        } else {
            cache.reserve(1);
        }
    } catch (const std::bad_alloc&) {
        return none;
    }
    return cache;
}

bool Picture::for_each_row(const std::function<void(int y, const std::uint8_t* bgr)>& row) const {
    if (empty() || !pixels_ || failed_before(*pixels_)) return false;
    if (!pixels_->empty()) {
        const std::size_t stride = static_cast<std::size_t>(width_) * 3;
        for (int y = 0; y < height_; ++y) row(y, pixels_->data() + static_cast<std::size_t>(y) * stride);
        return true;
    }
    int width = 0;
    int height = 0;
    auto* context = const_cast<void*>(static_cast<const void*>(&row));
    return decode(
        jpeg_, &width, &height,
        [](void* c, int y, const std::uint8_t* bgr) {
            (*static_cast<const std::function<void(int, const std::uint8_t*)>*>(c))(y, bgr);
        },
        context);
}

std::vector<std::uint8_t> bmp_bytes(const Picture& picture) {
    if (picture.empty()) return {};
    std::uint64_t size = bmp_file_size(picture);
    if (size == 0) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    auto header = bmp_header(picture, size);
    std::copy(header.begin(), header.end(), bytes.begin());
    bool ok = stream_bmp_pixels(picture, [&](std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
        std::memcpy(bytes.data() + offset, data, n);
    });
    if (!ok) return {};
    return bytes;
}

void SavePicture(const Picture& picture, const std::string& path) {
    if (picture.empty())
        throw Error(ERR_INVALID_PICTURE, "Invalid picture: there is no picture to save at '" + path + "'");
    std::uint64_t size = bmp_file_size(picture);
    if (size == 0) throw Error(ERR_INVALID_PICTURE, "Invalid picture: too large for a BMP file at '" + path + "'");
    detail::ReplacingFile file(detail::locate(path));
    file.set_size(size);
    auto header = bmp_header(picture, size);
    file.write_at(0, header.data(), header.size());
    bool ok = stream_bmp_pixels(picture, [&](std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
        file.write_at(offset, data, n);
    });
    if (!ok) throw Error(ERR_INVALID_PICTURE, "Invalid picture: it does not decode; nothing saved at '" + path + "'");
    file.commit(0600, false);
}

}  // namespace toolkit
