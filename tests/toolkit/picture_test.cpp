// Pictures: the BMP writer's bytes, JPEG decoding (baseline and progressive), JPEGs that do not
// decode, and the picture save on a private drive C:.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/support/stderr_capture.h"
#include "tests/support/temp_folder.h"
#include "toolkit/errors.h"
#include "toolkit/picture.h"

namespace fs = std::filesystem;
using namespace toolkit;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A JPEG whose rows `row(y, rgb)` fills as R,G,B. Colour is kept at full resolution, so flat 8 x 8
// blocks keep their colour.
Bytes encode_jpeg(int width, int height, bool progressive, const std::function<void(int, std::uint8_t*)>& row,
                  J_COLOR_SPACE space = JCS_RGB, int components = 3) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes line(static_cast<std::size_t>(width) * static_cast<std::size_t>(components));
    while (c.next_scanline < c.image_height) {
        row(static_cast<int>(c.next_scanline), line.data());
        JSAMPROW rows[] = {line.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    Bytes bytes(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&c);
    return bytes;
}

struct Rgb {
    int r, g, b;
};

// 16 x 16 in four 8 x 8 blocks: red top left, green top right, blue bottom left, white bottom right.
Rgb block_colour(int x, int y) {
    if (y < 8) return x < 8 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
    return x < 8 ? Rgb{0, 0, 255} : Rgb{255, 255, 255};
}

Bytes blocks_jpeg(bool progressive) {
    return encode_jpeg(16, 16, progressive, [](int y, std::uint8_t* rgb) {
        for (int x = 0; x < 16; ++x) {
            Rgb c = block_colour(x, y);
            rgb[x * 3] = static_cast<std::uint8_t>(c.r);
            rgb[x * 3 + 1] = static_cast<std::uint8_t>(c.g);
            rgb[x * 3 + 2] = static_cast<std::uint8_t>(c.b);
        }
    });
}

// The JPEG cut a few bytes into its first scan's data: the header reads, the pixels do not.
Bytes cut_in_data(const Bytes& jpeg) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {  // start of scan
            std::size_t header = 2u + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
            return Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(i + header + 6));
        }
    return {};
}

// Top-down B,G,R bytes numbered 1, 2, 3, ...
Picture numbered_picture(int width, int height) {
    Bytes bgr(static_cast<std::size_t>(width * height * 3));
    for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<std::uint8_t>(i + 1);
    return Picture::from_pixels(width, height, bgr);
}

std::uint32_t le(const Bytes& b, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

Bytes read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(BmpBytes, ThreeByTwoWithPadding) {
    const Bytes expected = {
        'B', 'M', 78, 0,  0,  0,  0,  0,  0,    0,    54, 0, 0,    0,            // file header
        40,  0,   0,  0,  3,  0,  0,  0,  2,    0,    0,  0, 1,    0,    24, 0,  // size, width, height, planes, bits
        0,   0,   0,  0,  24, 0,  0,  0,  0x13, 0x0B, 0,  0, 0x13, 0x0B, 0,  0,  // compression, image size, resolution
        0,   0,   0,  0,  0,  0,  0,  0,                                         // colours used, important
        10,  11,  12, 13, 14, 15, 16, 17, 18,   0,    0,  0,                     // bottom row first, padded to 12
        1,   2,   3,  4,  5,  6,  7,  8,  9,    0,    0,  0,                     // top row
    };
    EXPECT_EQ(bmp_bytes(numbered_picture(3, 2)), expected);
}

TEST(BmpBytes, LayoutForEveryPadding) {
    for (auto [width, height] : std::vector<std::pair<int, int>>{{4, 1}, {1, 3}, {2, 2}, {5, 3}, {7, 1}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
        Picture picture = numbered_picture(width, height);
        Bytes bmp = bmp_bytes(picture);
        ASSERT_EQ(bmp.size(), 54 + stride * static_cast<std::size_t>(height));
        EXPECT_EQ(le(bmp, 2, 4), bmp.size());
        EXPECT_EQ(le(bmp, 10, 4), 54u);
        EXPECT_EQ(le(bmp, 18, 4), static_cast<std::uint32_t>(width));
        EXPECT_EQ(le(bmp, 22, 4), static_cast<std::uint32_t>(height));
        EXPECT_EQ(le(bmp, 34, 4), stride * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const std::size_t row = 54 + static_cast<std::size_t>(height - 1 - y) * stride;
            for (std::size_t i = 0; i < static_cast<std::size_t>(width) * 3; ++i)
                ASSERT_EQ(bmp[row + i], picture.pixels()[static_cast<std::size_t>(y * width * 3) + i]) << "y " << y;
            for (std::size_t i = static_cast<std::size_t>(width) * 3; i < stride; ++i) ASSERT_EQ(bmp[row + i], 0);
        }
    }
}

TEST(BmpBytes, EmptyPictures) {
    EXPECT_TRUE(bmp_bytes(Picture()).empty());
    EXPECT_TRUE(Picture::from_pixels(2, 2, Bytes(11)).empty());  // one byte short
    EXPECT_TRUE(Picture::from_pixels(0, 2, Bytes()).empty());
    EXPECT_TRUE(Picture::from_pixels(-1, -2, Bytes(6)).empty());
}

class Jpeg : public ::testing::TestWithParam<bool> {};  // progressive?

TEST_P(Jpeg, DecodesToTopDownBgr) {
    const Bytes jpeg = blocks_jpeg(GetParam());
    Picture picture = Picture::from_jpeg(jpeg);
    ASSERT_EQ(picture.width(), 16);
    ASSERT_EQ(picture.height(), 16);

    // Streamed rows (nothing decoded yet) give the same BMP as the decoded picture.
    const Bytes streamed = bmp_bytes(picture);
    Picture copy = picture;
    const Bytes& bgr = picture.pixels();
    ASSERT_EQ(bgr.size(), 16u * 16u * 3u);
    EXPECT_EQ(&copy.pixels(), &bgr);  // copies share the decoded pixels
    EXPECT_EQ(bmp_bytes(Picture::from_pixels(16, 16, bgr)), streamed);

    for (int y : {3, 12})
        for (int x : {3, 12}) {
            SCOPED_TRACE("x " + std::to_string(x) + " y " + std::to_string(y));
            const std::uint8_t* p = &bgr[static_cast<std::size_t>((y * 16 + x) * 3)];
            Rgb want = block_colour(x, y);
            EXPECT_NEAR(p[0], want.b, 12);
            EXPECT_NEAR(p[1], want.g, 12);
            EXPECT_NEAR(p[2], want.r, 12);
        }

    std::vector<int> order;
    EXPECT_TRUE(Picture::from_jpeg(jpeg).for_each_row([&](int y, const std::uint8_t* row) {
        order.push_back(y);
        EXPECT_EQ(std::memcmp(row, &bgr[static_cast<std::size_t>(y * 16 * 3)], 16 * 3), 0);
    }));
    EXPECT_EQ(order.size(), 16u);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i));

    // A row handler that throws leaves the decoder cleaned up (the sanitizer build checks for leaks).
    EXPECT_THROW(Picture::from_jpeg(jpeg).for_each_row([](int y, const std::uint8_t*) {
        if (y == 5) throw std::runtime_error("stop");
    }),
                 std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(BaselineAndProgressive, Jpeg, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Progressive" : "Baseline"; });

// JPEGs that do not decode: nothing is printed, nothing ends the process, the picture gives no pixels.
TEST(JpegThatDoesNotDecode, GivesNoPicture) {
    const Bytes baseline = blocks_jpeg(false);
    const Bytes progressive = blocks_jpeg(true);
    Bytes huge = baseline;
    for (std::size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {  // start of frame: height and width at +5 and +7
            huge[i + 5] = huge[i + 7] = 0xEA;
            huge[i + 6] = huge[i + 8] = 0x60;
            break;
        }
    const Bytes cmyk = encode_jpeg(
        8, 8, false, [](int, std::uint8_t* row) { std::memset(row, 100, 8 * 4); }, JCS_CMYK, 4);
    const std::string text = "not a picture at all";
    struct Case {
        const char* what;
        Bytes bytes;
        bool header_reads;  // the size can be read, the pixels cannot
    };
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"text", Bytes(text.begin(), text.end()), false},
        {"start marker only", Bytes(baseline.begin(), baseline.begin() + 2), false},
        {"header cut short", Bytes(baseline.begin(), baseline.begin() + 40), false},
        {"60000 x 60000", huge, false},
        {"baseline cut in its data", cut_in_data(baseline), true},
        {"progressive cut in its data", cut_in_data(progressive), true},
        {"CMYK", cmyk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orv_test::StderrCapture err;
        orv_test::StderrCapture out(stdout);
        Picture picture = Picture::from_jpeg(c.bytes);
        const bool no_pixels = picture.pixels().empty();
        const bool still_no_pixels = picture.pixels().empty();  // asked again
        const bool rows = Picture::from_jpeg(c.bytes).for_each_row([](int, const std::uint8_t*) {});
        const bool no_bmp = bmp_bytes(Picture::from_jpeg(c.bytes)).empty();
        const std::string printed = out.text() + err.text();
        EXPECT_EQ(picture.empty(), !c.header_reads);
        EXPECT_TRUE(no_pixels);
        EXPECT_TRUE(still_no_pixels);
        EXPECT_FALSE(rows);
        EXPECT_TRUE(no_bmp);
        EXPECT_EQ(printed, "");
    }
}

class SavePictureTest : public ::testing::Test {
protected:
    orv_test::TempDrive drive;
};

TEST_F(SavePictureTest, WritesTheBmpBytes) {
    const Bytes jpeg = blocks_jpeg(true);
    for (const Picture& picture : {Picture::from_jpeg(jpeg), numbered_picture(3, 2)}) {
        SavePicture(picture, "C:\\picture.com");
        EXPECT_EQ(read_file(drive.root / "picture.com"), bmp_bytes(picture));
        EXPECT_EQ(fs::status(drive.root / "picture.com").permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(entries(drive.root), 1u);  // no temporary file left beside it
    }
}

// A picture that cannot be saved raises ERR_INVALID_PICTURE and leaves the folder as it was.
TEST_F(SavePictureTest, NoPictureNoFile) {
    const Bytes cut = cut_in_data(blocks_jpeg(false));
    orv_test::write_file(drive.root / "old.com", "old");
    for (const Picture& picture : {Picture(), Picture::from_jpeg(cut)}) {
        for (const char* path : {"C:\\new.com", "C:\\old.com"}) {
            try {
                SavePicture(picture, path);
                ADD_FAILURE() << "saved " << path;
            } catch (const Error& e) {
                EXPECT_EQ(e.number(), ERR_INVALID_PICTURE) << e.what();
            }
        }
    }
    EXPECT_EQ(orv_test::read_file(drive.root / "old.com"), "old");
    EXPECT_EQ(entries(drive.root), 1u);
}

// A write that fails part of the way (here a file size limit) leaves no file behind.
TEST_F(SavePictureTest, FailedWriteLeavesNoFile) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int number = 0;
    try {
        SavePicture(numbered_picture(64, 64), "C:\\big.com");
    } catch (const Error& e) {
        number = e.number();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(number, 61);  // disk full
    EXPECT_EQ(entries(drive.root), 0u);
}

long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// Saving the 2048 x 2048 panorama streams its rows: the process's peak memory grows by far less than the
// 12.6 MB the decoded picture would take.
TEST_F(SavePictureTest, LargePictureIsStreamed) {
    const Bytes jpeg = encode_jpeg(2048, 2048, false, [](int y, std::uint8_t* rgb) {
        for (int x = 0; x < 2048; ++x) {
            rgb[x * 3] = static_cast<std::uint8_t>(x / 8);
            rgb[x * 3 + 1] = static_cast<std::uint8_t>(y / 8);
            rgb[x * 3 + 2] = 128;
        }
    });
    Picture picture = Picture::from_jpeg(jpeg);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // sets the peak resident size back to the current one
        reset.flush();
        if (!reset) GTEST_SKIP() << "the peak resident size cannot be reset here";
    }
    const long before = status_kb("VmRSS:");
    SavePicture(picture, "C:\\pano.com");
    const long peak = status_kb("VmHWM:");
    ASSERT_GT(before, 0);
    const long decoded_kb = 2048L * 2048L * 3L / 1024L;
    EXPECT_LT(peak - before, decoded_kb / 4) << "peak grew by " << (peak - before) << " kB";
    std::printf("peak memory grew by %ld kB while saving a %ld kB picture\n", peak - before, decoded_kb);

    const fs::path file = drive.root / "pano.com";
    EXPECT_EQ(fs::file_size(file), 12582966u);
    // The picture's bottom-left pixel comes first: B = 128, G = 2047 / 8, R = 0.
    std::ifstream in(file, std::ios::binary);
    in.seekg(54);
    unsigned char first[3] = {};
    in.read(reinterpret_cast<char*>(first), 3);
    EXPECT_NEAR(first[0], 128, 6);
    EXPECT_NEAR(first[1], 255, 6);
    EXPECT_NEAR(first[2], 0, 6);
}

}  // namespace
