// The number reader, rounding, the digit-pattern format and the string helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "toolkit/errors.h"
#include "toolkit/text.h"

namespace {

using toolkit::CInt;
using toolkit::CLng;
using toolkit::Error;
using toolkit::Format;
using toolkit::Val;

// One input for Val and the double it must give; EXPECT_DOUBLE_EQ allows a few units in the last
// place, so 1234.6 need not match bit for bit.
struct ValCase {
    const char* text;
    double expected;
};

// Shown in the test names: the text with its blanks and control characters visible.
void PrintTo(const ValCase& c, std::ostream* os) {
    *os << '[';
    // Walks the string to its terminating NUL: a blank prints as '_' and tab, newline and carriage
    // return as their backslash spellings, so " 12 34" shows as [_12_34].
    for (const char* p = c.text; *p; ++p) {
        if (*p == ' ') *os << '_';
        else if (*p == '\t') *os << "\\t";
        else if (*p == '\n') *os << "\\n";
        else if (*p == '\r') *os << "\\r";
        else *os << *p;
    }
    *os << ']';
}

class ValReads : public testing::TestWithParam<ValCase> {};

TEST_P(ValReads, Value) {
    const ValCase& c = GetParam();
    // The quoted text is added because a failed double comparison prints only the numbers.
    EXPECT_DOUBLE_EQ(Val(c.text), c.expected) << '"' << c.text << '"';
}

// Handle texts as they stand after the two characters of the switch ("/P 1234" -> " 1234").
INSTANTIATE_TEST_SUITE_P(HandleTexts, ValReads,
                         testing::Values(ValCase{" 1234", 1234}, ValCase{"1234", 1234}, ValCase{" 12 34", 1234},
                                         ValCase{":1234", 0}, ValCase{" &H4D2", 1234}, ValCase{"", 0},
                                         ValCase{" 5678", 5678}, ValCase{" 1234.5", 1234.5}, ValCase{" 1234.6", 1234.6},
                                         ValCase{"   ", 0}));

// Blanks, tabs and newlines between characters are skipped, but a carriage return ends the number
// ("12\r3" gives 12); only one sign is taken ("--5" gives 0), and reading stops at the first
// character that cannot continue ("1.2.3" gives 1.2, "1,234" gives 1).
INSTANTIATE_TEST_SUITE_P(
    Decimal, ValReads,
    testing::Values(ValCase{"-17", -17}, ValCase{"+17", 17}, ValCase{" - 1 7", -17}, ValCase{"--5", 0}, ValCase{"+", 0},
                    ValCase{" 1 2 . 5", 12.5}, ValCase{"\t1\n2\t", 12}, ValCase{"12\r3", 12}, ValCase{".5", 0.5},
                    ValCase{"5.", 5}, ValCase{".", 0}, ValCase{"1.2.3", 1.2}, ValCase{"12abc", 12}, ValCase{"abc12", 0},
                    ValCase{"1,234", 1}, ValCase{"007", 7}, ValCase{"1 2 3 4 5 6 7 8 9 0 1 2", 123456789012.0}));

// E and D in either case start an exponent; one without digits is dropped ("2E+" gives 2), a
// second ends the number ("1E3E4" gives 1000), and "1e-400" underflows quietly to 0 while too
// large a value throws.
INSTANTIATE_TEST_SUITE_P(Exponent, ValReads,
                         testing::Values(ValCase{"1E3", 1000}, ValCase{"1D3", 1000}, ValCase{"1e3", 1000},
                                         ValCase{"1d3", 1000}, ValCase{"1.5e-2", 0.015}, ValCase{"1.5E+2", 150},
                                         ValCase{"2 E 3", 2000}, ValCase{"2E", 2}, ValCase{"2E+", 2},
                                         ValCase{"2E-x", 2}, ValCase{"2Ex5", 2}, ValCase{"E5", 0}, ValCase{".E5", 0},
                                         ValCase{"1e-400", 0}, ValCase{"1E3E4", 1000}));

// The width follows the value, not the digit count: up to &HFFFF it is signed 16-bit (&H8000 gives
// -32768, &H0000FFFF still -1), above that signed 32-bit (&H10000 gives 65536); a digit outside
// the base ends the number ("&O178" gives 15).
INSTANTIATE_TEST_SUITE_P(
    HexOctal, ValReads,
    testing::Values(ValCase{"&H4D2", 1234}, ValCase{"&h4d2", 1234}, ValCase{"& H 4 D2", 1234}, ValCase{"&HFFFF", -1},
                    ValCase{"&H7FFF", 32767}, ValCase{"&H8000", -32768}, ValCase{"&H10000", 65536},
                    ValCase{"&HFFFFFFFF", -1}, ValCase{"&H7FFFFFFF", 2147483647}, ValCase{"&H80000000", -2147483648.0},
                    ValCase{"&H0000FFFF", -1}, ValCase{"&H1G", 1}, ValCase{"&H", 0}, ValCase{"&O2322", 1234},
                    ValCase{"&o17", 15}, ValCase{"&O177777", -1}, ValCase{"&O200000", 65536}, ValCase{"&O8", 0},
                    ValCase{"&O178", 15}, ValCase{"&X12", 0}, ValCase{"&", 0}, ValCase{"-&H10", 0},
                    ValCase{"&H1.5", 1}));

// &H100000000 and &O40000000000 are both 2^32, one bit past 32; the last text is a 1 followed by
// enough zeros to pass the largest double. A normal return is recorded by ADD_FAILURE and the loop
// goes on.
TEST(Val, OverflowRaisesError) {
    for (const char* text : {"1E400", "1D999", "&H100000000", "&O40000000000",
                             "1 000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "0000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "0000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "0000000000000000000000000000000000000000000000000000000000000000000000000"}) {
        try {
            Val(text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), toolkit::ERR_OVERFLOW) << text;
        }
    }
}

// CLng rounds halves to the even neighbour: 1234.5 gives 1234 but 1235.5 gives 1236.
TEST(Val, HandleTextsRoundToWholeNumbers) {
    EXPECT_EQ(CLng(Val(" 1234.5")), 1234);
    EXPECT_EQ(CLng(Val(" 1234.6")), 1235);
    EXPECT_EQ(CLng(Val(" 1235.5")), 1236);
}

struct RoundCase {
    double value;
    double expected;
};

// -0.5 passes whether it yields 0 or negative zero, since the two compare equal; 1e300 is already
// whole and must come back unchanged.
TEST(Rounding, HalfGoesToEvenNeighbour) {
    const RoundCase cases[] = {{0.5, 0},   {1.5, 2},  {2.5, 2},  {-2.5, -2}, {7.5, 8}, {4.5, 4},      {-0.5, 0},
                               {-1.5, -2}, {0.49, 0}, {0.51, 1}, {-3.7, -4}, {3.2, 3}, {1e300, 1e300}};
    for (const RoundCase& c : cases) EXPECT_EQ(toolkit::round_half_even(c.value), c.expected) << c.value;
}

TEST(Rounding, CIntAndCLngRanges) {
    EXPECT_EQ(CInt(7.5), 8);
    EXPECT_EQ(CInt(4.5), 4);
    EXPECT_EQ(CInt(32767.4), 32767);
    EXPECT_EQ(CInt(-32768.5), -32768);
    EXPECT_EQ(CLng(-2147483648.4), INT32_MIN);
    EXPECT_EQ(CLng(2147483647.4), INT32_MAX);
    EXPECT_EQ(CLng(2147483646.5), 2147483646);

    const double too_big_int[] = {32767.5, 32768.0, -32768.6, -32769.0, NAN, INFINITY};
    for (double v : too_big_int) {
        try {
            CInt(v);
            ADD_FAILURE() << "CInt(" << v << ") did not overflow";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), toolkit::ERR_OVERFLOW);
            EXPECT_STREQ(e.what(), "Overflow");
        }
    }
    const double too_big_long[] = {2147483647.5, 2147483648.0, -2147483648.6, 1e20, -INFINITY, NAN};
    for (double v : too_big_long) {
        try {
            CLng(v);
            ADD_FAILURE() << "CLng(" << v << ") did not overflow";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), toolkit::ERR_OVERFLOW);
        }
    }
}

struct FormatCase {
    double value;
    const char* pattern;
    const char* expected;
};

// '0' always prints a digit and '#' only a significant one, so 0 with "#" is empty; halves round
// away from zero here (2.5 gives "3"), unlike CInt, and -0.4 loses its sign once it rounds to 0.
TEST(Format, DigitPatterns) {
    const FormatCase cases[] = {
        {0, "000", "000"},
        {1, "000", "001"},
        {999, "000", "999"},
        {1234, "000", "1234"},
        {7, "000", "007"},
        {-1, "000", "-001"},
        {7.25, "0.0", "7.3"},
        {7.24, "0.0", "7.2"},
        {-7.25, "0.0", "-7.3"},
        {0.5, "0", "1"},
        {2.5, "0", "3"},
        {1.005, "0.00", "1.01"},
        {9.96, "0.0", "10.0"},
        {999.5, "000", "1000"},
        {0.4, "000", "000"},
        {-0.4, "0", "0"},
        {0, "#", ""},
        {5, "#", "5"},
        {0.5, "#.##", ".5"},
        {1.5, "#.00", "1.50"},
        {3, "0.#", "3."},
        {3.25, "0.0#", "3.25"},
        {3.2, "0.0#", "3.2"},
        {12, "#0", "12"},
        {0.125, "0.000", "0.125"},
        {5, "0.", "5."},
        {42, "[000]", "[042]"},
        {1e15, "0", "1000000000000000"},
        {0.000123, "0.0000", "0.0001"},
        {65535, "000", "65535"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Format(c.value, c.pattern), c.expected) << c.value << " with \"" << c.pattern << '"';
}

// UCase changes only ASCII letters and keeps the non-ASCII bytes; Left and Right clamp to the
// length, Mid counts from 1, gives empty past the end and throws for start 0.
TEST(Strings, UpperLeftRightMid) {
    EXPECT_EQ(toolkit::UCase("/s 12ab\xC3\xB6"), "/S 12AB\xC3\xB6");
    EXPECT_EQ(toolkit::UCase(""), "");
    EXPECT_EQ(toolkit::Left("/P 1234", 2), "/P");
    EXPECT_EQ(toolkit::Left("/", 2), "/");
    EXPECT_EQ(toolkit::Left("", 2), "");
    EXPECT_EQ(toolkit::Right("saver.exe", 4), ".exe");
    EXPECT_EQ(toolkit::Right("ab", 5), "ab");
    EXPECT_EQ(toolkit::Mid("/P 1234", 3), " 1234");
    EXPECT_EQ(toolkit::Mid("/P", 3), "");
    EXPECT_EQ(toolkit::Mid("/P", 9), "");
    EXPECT_EQ(toolkit::Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(toolkit::Mid("abcdef", 5, 10), "ef");
    EXPECT_THROW(toolkit::Mid("abc", 0), Error);
}

}  // namespace

namespace {

TEST(UnhandledError, PrintsOneLineAndEndsAtOnce) {
    // Status 1 and one stderr line; in the second pattern four source backslashes match one
    // printed backslash and \\[ a literal bracket, so ESC and newline must appear as \x1b and \x0a
    // text.
    EXPECT_EXIT(toolkit::unhandled_error(Error(toolkit::ERR_OVERFLOW, "Overflow")), testing::ExitedWithCode(1),
                "^Run-time error '6': Overflow\n$");
    // A description that holds a path from the settings cannot reach the terminal as controls.
    EXPECT_EXIT(toolkit::unhandled_error(Error(toolkit::ERR_PATH_NOT_FOUND, "Path not found: '/tmp/\x1b[2J\nx'")),
                testing::ExitedWithCode(1), "^Run-time error '76': Path not found: '/tmp/\\\\x1b\\[2J\\\\x0ax'\n$");
}

}  // namespace
