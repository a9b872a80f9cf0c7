// Which BMP headers the texture load hands to OpenGL, and how many bytes the upload then reads.
#include <gtest/gtest.h>

#include "viewer/texture_file.h"

namespace {

TEST(TextureFile, UploadBytesByHeader) {
    // Each row is one header; `bytes` is what upload_bytes must return, and 0 stands for a header
    // the load must not upload.
    struct Case {
        const char* what;
        std::int32_t width, height;
        std::int16_t bit_count;
        std::int64_t bytes;
    };
    // Only 24-bit headers with positive sides up to max_side expect bytes; each row is padded to
    // four bytes before multiplying by height. Width 5 gives 15 bytes, padded to 16, times 2 rows
    // = 32; width 1 gives 3, padded to 4, times 3 = 12.
    const Case cases[] = {
        {"the 2048 panorama", 2048, 2048, 24, 12582912},
        {"the 1024 panorama", 1024, 1024, 24, 3145728},
        {"rows padded to four bytes", 1, 3, 24, 12},
        {"rows padded, wider", 5, 2, 24, 32},
        {"largest accepted", texture_file::max_side, 1, 24, texture_file::max_side * 3},
        {"8-bit", 2048, 2048, 8, 0},
        {"16-bit", 2048, 2048, 16, 0},
        {"32-bit", 2048, 2048, 32, 0},
        {"no header read", 0, 0, 0, 0},
        {"negative bit count", 2048, 2048, -24, 0},
        {"zero width", 0, 2048, 24, 0},
        {"negative width", -2048, 2048, 24, 0},
        {"negative height (top-down rows)", 2048, -2048, 24, 0},
        {"both negative, positive product", -2048, -2048, 24, 0},
        {"too wide", texture_file::max_side + 1, 1, 24, 0},
        {"product beyond 32 bits", 65536, 65536, 24, 0},
        {"largest values", INT32_MAX, INT32_MAX, 24, 0},
        {"smallest values", INT32_MIN, INT32_MIN, 24, 0},
    };
    for (const Case& c : cases) {
        // `c.what` names the failing row in the message.
        EXPECT_EQ(texture_file::upload_bytes(c.width, c.height, c.bit_count), c.bytes) << c.what;
    }
}

}  // namespace
