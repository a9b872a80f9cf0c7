// The built-in pictures: each embedded byte for byte, each a whole JPEG of the size and kind the program
// relies on (the panoramas and notices baseline, the help picture progressive).
#include <gtest/gtest.h>

#include "assets/assets.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Frame {
    int marker = 0;  // 0xC0 baseline, 0xC2 progressive, ...
    int width = 0, height = 0, components = 0, precision = 0;
};

// The first start-of-frame segment, walking the marker segments from the start of the file.
std::optional<Frame> start_of_frame(std::span<const std::uint8_t> jpeg) {
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (jpeg[pos] != 0xFF) return std::nullopt;
        int marker = jpeg[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        std::size_t length = static_cast<std::size_t>(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        if (length < 2 || pos + 2 + length > jpeg.size()) return std::nullopt;
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (length < 8) return std::nullopt;
            const std::uint8_t* s = &jpeg[pos + 4];
            return Frame{marker, s[3] << 8 | s[4], s[1] << 8 | s[2], s[5], s[0]};
        }
        if (marker == 0xDA) return std::nullopt;  // scan data before any frame header
        pos += 2 + length;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Assets, EachPictureIsTheFileEmbeddedWholeWithItsSizeAndKind) {
    struct Case {
        const char* name;
        int width, height, marker;
    } cases[] = {
        {"panorama_2048", 2048, 2048, 0xC0}, {"panorama_1024", 1024, 1024, 0xC0}, {"notice_medium", 610, 80, 0xC0},
        {"notice_low", 610, 80, 0xC0},       {"help_picture", 650, 286, 0xC2},    {"saver_icon", 48, 48, 0xC0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = assets::find(c.name);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
        EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);

        auto frame = start_of_frame(bytes);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->marker, c.marker);
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        EXPECT_EQ(frame->components, 3) << "colour pictures";
        EXPECT_EQ(frame->precision, 8);

        auto file = read_file(std::string(ORV_ASSET_DIR) + "/" + c.name + ".jpg");
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin(), file.end()))
            << "differs from the file on disk";
    }
}

TEST(Assets, UnknownNamesGiveNothing) {
    for (const char* name : {"", "panorama", "PANORAMA_2048", "panorama_2048 ", "help_picture.jpg", "icon"}) {
        EXPECT_TRUE(assets::find(name).empty()) << '"' << name << '"';
    }
}

}  // namespace
