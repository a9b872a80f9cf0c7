// Text from the environment or settings on its way to standard error: nothing in it reaches the terminal
// as a control.
#include <gtest/gtest.h>

#include <string>

#include "platform/printable.h"

namespace {

// Control bytes, C1 controls (even when written as valid UTF-8) and malformed UTF-8 become \xNN,
// one for each byte. Printable ASCII, backslashes and well-formed UTF-8 pass unchanged.
TEST(Printable, EscapesControlsAndBrokenUtf8AndKeepsTheRest) {
    using namespace std::string_literals;
    struct Case {
        const char* label;
        std::string text;
        std::string shown;
    };
    // Literals are split so that a hex escape does not swallow the letters after it, as "\x9b2J"
    // would. The "s" suffix keeps the embedded NUL in the std::string.
    const Case cases[] = {
        {"plain text", "/home/u/.config/orvelanto/registry.reg", "/home/u/.config/orvelanto/registry.reg"},
        {"an escape sequence", "\x1b[2J:9", "\\x1b[2J:9"},
        {"line ends and a tab", "a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
        {"a NUL and DEL", "a\0b\x7f"s, "a\\x00b\\x7f"},
        {"a backslash stays", "C:\\Sembrid\\panorama.com", "C:\\Sembrid\\panorama.com"},
        {"letters in UTF-8 stay", "Önizleme şğ €", "Önizleme şğ €"},
        {"four bytes of UTF-8 stay", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"a no-break space stays",
         "a\xc2\xa0"
         "b",
         "a\xc2\xa0"
         "b"},
        {"a C1 control in UTF-8",
         "\xc2\x9b"
         "2J",
         "\\xc2\\x9b"
         "2J"},
        {"a C1 control as a byte",
         "\x9b"
         "2J",
         "\\x9b"
         "2J"},
        {"a byte that is never UTF-8",
         "a\xff"
         "b",
         "a\\xff"
         "b"},
        {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
        {"an overlong form of three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut off at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
        {"cut off before a letter",
         "\xe2\x82"
         "a",
         "\\xe2\\x82"
         "a"},
        {"empty", "", ""},
    };
    // Broken sequences are escaped byte by byte: overlong forms, surrogates, code points past
    // U+10FFFF and cut-off sequences show every byte, and a letter after a cut-off sequence is
    // still read as a letter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::printable(c.text), c.shown);
    }
}

}  // namespace
