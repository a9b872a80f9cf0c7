// What the host's command lines open: the switch, the mode it selects and the window handle after it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/EkranKoruYordam.h"

namespace {

using EkranKoruYordam::Mode;

struct Row {
    const char* text;
    const char* switch_text;
    Mode mode;
    // The handle for /P and /A rows; nullopt where the value lies outside the signed 32-bit range.
    std::optional<std::int32_t> handle;
};

constexpr std::int32_t kUnread = 0;  // rows whose handle nothing reads; the reader still gives a number

const Row rows[] = {
    {"/s", "/S", Mode::FullScreen, kUnread},
    {"/S", "/S", Mode::FullScreen, kUnread},
    {"", "/S", Mode::FullScreen, kUnread},
    {"/S 1234", "/S", Mode::FullScreen, 1234},
    {"/Sanything", "/S", Mode::FullScreen, kUnread},
    {"/c:1234", "/C", Mode::Settings, 0},
    {"/C", "/C", Mode::Settings, kUnread},
    {"/P 1234", "/P", Mode::Preview, 1234},
    {"/p1234", "/P", Mode::Preview, 1234},
    {"/P 12 34", "/P", Mode::Preview, 1234},
    {"/P:1234", "/P", Mode::Preview, 0},
    {"/P &H4D2", "/P", Mode::Preview, 1234},
    {"/P 1234.5", "/P", Mode::Preview, 1234},
    {"/P 1234.6", "/P", Mode::Preview, 1235},
    {"/P 1235.5", "/P", Mode::Preview, 1236},
    {"/P", "/P", Mode::Preview, 0},
    {"/P abc", "/P", Mode::Preview, 0},
    {"/P -7", "/P", Mode::Preview, -7},
    {"/P 2147483647", "/P", Mode::Preview, 2147483647},
    {"/P -2147483648", "/P", Mode::Preview, -2147483647 - 1},
    {"/P 2147483647.5", "/P", Mode::Preview, std::nullopt},
    {"/P 2147483648", "/P", Mode::Preview, std::nullopt},
    {"/P -2147483649", "/P", Mode::Preview, std::nullopt},
    {"/P 4294967295", "/P", Mode::Preview, std::nullopt},
    {"/P 1E10", "/P", Mode::Preview, std::nullopt},
    {"/a 5678", "/A", Mode::Password, 5678},
    {"/A", "/A", Mode::Password, 0},
    {"/A 99999999999", "/A", Mode::Password, std::nullopt},
    {"-s", "-S", Mode::None, kUnread},
    {"/X", "/X", Mode::None, kUnread},
    {"/", "/", Mode::None, kUnread},
    {" /S", " /", Mode::None, kUnread},
    {"S", "S", Mode::None, kUnread},
};

TEST(Switch, EveryArgumentTextOpensItsModeWithItsHandle) {
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("argument text \"") + row.text + "\"");
        const std::string switch_text = EkranKoruYordam::read_switch(row.text);
        EXPECT_EQ(switch_text, row.switch_text);
        EXPECT_EQ(EkranKoruYordam::mode_of(switch_text), row.mode);
        EXPECT_EQ(EkranKoruYordam::read_handle(row.text), row.handle);
    }
}

}  // namespace
