// Text and numbers: the number reader, rounding, the digit-pattern format and the string helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

// Reads a number from the start of `text`. Blanks, tabs and line feeds are skipped wherever they stand,
// also between digits. Then: an optional sign, decimal digits, an optional point with digits and an
// optional exponent (E or D, optional sign, digits); or &H with hexadecimal digits, or &O with octal
// digits (16-bit results when they fit 16 bits, else 32-bit, read as signed). Reading stops at the first
// character that cannot continue the number; a text without a number at its start reads 0.
double Val(std::string_view text);

// Rounds to the nearest whole number, a half going to the even neighbour.
double round_half_even(double value);

// Conversions with rounding half to even; a value outside the type's range raises ERR_OVERFLOW.
std::int16_t CInt(double value);
std::int32_t CLng(double value);

// Formats a number with a digit pattern of '0' (a digit always shown) and '#' (a digit shown when
// significant), with an optional '.' and decimals: Format(7, "000") = "007", Format(1234, "000") = "1234".
std::string Format(double value, std::string_view pattern);

std::string UCase(std::string_view text);  // ASCII letters to upper case; other bytes stay
std::string Left(std::string_view text, std::size_t length);
std::string Right(std::string_view text, std::size_t length);
// 1-based start; `length` npos for the rest. A start past the end gives the empty text.
std::string Mid(std::string_view text, std::size_t start, std::size_t length = std::string_view::npos);

}  // namespace toolkit
