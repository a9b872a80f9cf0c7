/*
 * Reads and writes numbers in a BASIC-like manner. Val takes the leading number of a text,
 * skipping blanks anywhere in it, as decimal or as &H/&O radix. CInt and CLng round half to even
 * and raise Overflow when the result is out of range. Format renders a number through a pattern of
 * 0, # and . characters with literal text around them, using decimal_digits for the rounding.
 * UCase, Left, Right and Mid work on bytes and ASCII letters only, and Mid counts from 1.
 */
#include "toolkit/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "toolkit/errors.h"

namespace toolkit {

namespace {

[[noreturn]] void raise_overflow() { throw Error(ERR_OVERFLOW, "Overflow"); }

// Only space, tab and newline are skipped. Any other character ends a number.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Walks the text one significant character at a time, stepping over blanks wherever they stand.
class Cursor {
public:
    // Leading blanks are skipped at once, so peek() starts on the first significant character.
    explicit Cursor(std::string_view text) : text_(text) { skip(); }
    bool done() const { return pos_ >= text_.size(); }
    char peek() const { return done() ? '\0' : text_[pos_]; }
    // The significant character after the current one ('\0' at the end).
    char peek_next() const {
        std::size_t p = pos_ + 1;
        while (p < text_.size() && is_blank(text_[p])) ++p;
        return p < text_.size() ? text_[p] : '\0';
    }
    void advance() {
        ++pos_;
        skip();
    }
    std::size_t position() const { return pos_; }
    void rewind(std::size_t pos) { pos_ = pos; }

private:
    void skip() {
        while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Gives -1 for non-digits and for digits outside the radix: '8' in octal gives -1, and 'f' in hex
// gives 15.
int digit_value(char c, int radix) {
    int v = -1;
    const char u = upper(c);
    if (is_digit(u)) v = u - '0';
    else if (u >= 'A' && u <= 'F') v = u - 'A' + 10;
    return v < radix ? v : -1;
}

// &H / &O: the value as a 16-bit signed number when it fits 16 bits, else as a 32-bit one.
double read_radix(Cursor& in, int radix) {
    std::uint64_t value = 0;
    int v;
    while ((v = digit_value(in.peek(), radix)) >= 0) {
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(v);
        // The value is checked after every digit. It therefore stays within 32 bits, and the next
        // multiply cannot overflow 64 bits.
        if (value > 0xFFFFFFFFull) raise_overflow();
        in.advance();
    }
    // &HFFFF fits 16 bits and gives -1. &H10000 gives 65536, and &HFFFFFFFF gives -1 as a 32-bit
    // value. No digits at all gives 0.
    if (value <= 0xFFFFu) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Because blanks are skipped, "1 2" reads as 12. Only the first '.' is taken.
double read_decimal(Cursor& in) {
    std::string number;  // the significant characters, in the form strtod reads
    if (in.peek() == '+' || in.peek() == '-') {
        number += in.peek();
        in.advance();
    }
    bool any_digit = false;
    while (is_digit(in.peek())) {
        number += in.peek();
        any_digit = true;
        in.advance();
    }
    if (in.peek() == '.') {
        number += '.';
        in.advance();
        while (is_digit(in.peek())) {
            number += in.peek();
            any_digit = true;
            in.advance();
        }
    }
    // A sign or a point with no digits is no number, so the result is 0 and no exponent is read.
    if (!any_digit) return 0.0;
    const char e = upper(in.peek());
    // D counts as an exponent letter, like E, and is passed to strtod as 'e'. "1E" with no digits
    // rewinds and reads as 1.
    if (e == 'E' || e == 'D') {
        // The exponent counts only when digits follow it (after an optional sign).
        const std::size_t before = in.position();
        std::string exponent = "e";
        in.advance();
        if (in.peek() == '+' || in.peek() == '-') {
            exponent += in.peek();
            in.advance();
        }
        bool exponent_digit = false;
        while (is_digit(in.peek())) {
            exponent += in.peek();
            exponent_digit = true;
            in.advance();
        }
        if (exponent_digit) number += exponent;
        else in.rewind(before);
    }
    const double value = std::strtod(number.c_str(), nullptr);
    // A value too large for a double, such as 1e400, comes back from strtod as infinity and raises
    // Overflow. Tiny values are not treated as errors.
    if (std::isinf(value)) raise_overflow();
    return value;
}

}  // namespace

double Val(std::string_view text) {
    Cursor in(text);
    if (in.peek() == '&') {
        const char kind = upper(in.peek_next());
        if (kind == 'H' || kind == 'O') {
            in.advance();
            in.advance();
            return read_radix(in, kind == 'H' ? 16 : 8);
        }
        // '&' followed by anything but H or O gives 0.
        return 0.0;
    }
    return read_decimal(in);
}

// 2.5 gives 2 and 3.5 gives 4. For -2.5, floor is -3 with a fraction of .5, and -3 is odd, so the
// result is -2. NaN and infinities come back unchanged.
double round_half_even(double value) {
    if (!std::isfinite(value)) return value;
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction < 0.5) return lower;
    if (fraction > 0.5) return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

std::int16_t CInt(double value) {
    const double r = round_half_even(value);
    // The negated test also catches NaN, where every comparison is false. 32767.5 rounds to 32768
    // and overflows, while -32768.5 rounds to -32768 and fits.
    if (!(r >= std::numeric_limits<std::int16_t>::min() && r <= std::numeric_limits<std::int16_t>::max()))
        raise_overflow();
    return static_cast<std::int16_t>(r);
}

std::int32_t CLng(double value) {
    const double r = round_half_even(value);
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        raise_overflow();
    return static_cast<std::int32_t>(r);
}

namespace {

// The digits of |value| rounded to `decimals` places, a half going away from zero, as the decimal text
// of a double with 15 significant digits reads (so 1.005 counts as 1.005, not 1.00499...).
// Returns the integer digits and the fraction digits separately; the integer part is "0" for |value| < 1.
void decimal_digits(double value, int decimals, std::string& integer, std::string& fraction) {
    char buffer[64];
    // %.14e gives 15 significant digits. For 1.005 and 2 decimals, the mantissa is 100500..., the
    // point is 1 and keep is 3. Digit 3 is '5', so "100" rounds to "101", giving "1" and "01".
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));  // d.dddddddddddddde±XX
    std::string mantissa;
    for (const char* p = buffer; *p && *p != 'e'; ++p)
        if (is_digit(*p)) mantissa += *p;
    const int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
    // The digit string `mantissa` has its point after position exponent + 1.
    int point = exponent + 1;
    // For 0.05 the exponent is -2, so the point is -1. Two zeros are put in front, making
    // "00500..." with the point at 1.
    if (point <= 0) {
        mantissa.insert(0, static_cast<std::size_t>(1 - point), '0');
        point = 1;
    }
    const std::size_t keep = static_cast<std::size_t>(point + decimals);
    if (mantissa.size() < keep) mantissa.append(keep - mantissa.size(), '0');
    const bool round_up = mantissa.size() > keep && mantissa[keep] >= '5';
    mantissa.resize(keep);
    // The carry runs from the right. 9.996 with 2 decimals turns "999" into "000", a '1' is put in
    // front and the point moves to 2, giving "10" and "00".
    if (round_up) {
        std::size_t i = keep;
        while (i > 0) {
            --i;
            if (mantissa[i] == '9') {
                mantissa[i] = '0';
            } else {
                ++mantissa[i];
                break;
            }
            if (i == 0) {
                mantissa.insert(0, 1, '1');
                ++point;
            }
        }
    }
    integer = mantissa.substr(0, static_cast<std::size_t>(point));
    fraction = mantissa.substr(static_cast<std::size_t>(point));
    const std::size_t first = integer.find_first_not_of('0');
    integer = first == std::string::npos ? "0" : integer.substr(first);
}

}  // namespace

// A pattern with none of 0, # and . (or a non-finite value) gives the pattern followed by %.15g.
// Otherwise the text before the first and after the last of those characters is kept literally.
// Any other character between them is ignored.
std::string Format(double value, std::string_view pattern) {
    const std::size_t first = pattern.find_first_of("0#.");
    if (first == std::string_view::npos || !std::isfinite(value)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", value);
        return std::string(pattern) + buffer;
    }
    const std::size_t last = pattern.find_last_of("0#.");
    const std::string_view prefix = pattern.substr(0, first);
    const std::string_view suffix = pattern.substr(last + 1);
    const std::string_view digits = pattern.substr(first, last - first + 1);

    const std::size_t point = digits.find('.');
    const std::string_view int_pattern = digits.substr(0, point);
    const std::string_view frac_pattern = point == std::string_view::npos ? std::string_view()
                                                                          : digits.substr(point + 1);
    std::size_t min_int = 0;
    for (char c : int_pattern)
        if (c == '0') ++min_int;
    std::size_t decimals = 0, min_frac = 0;
    for (std::size_t i = 0; i < frac_pattern.size(); ++i) {
        if (frac_pattern[i] == '0' || frac_pattern[i] == '#') ++decimals;
        // With "$#0.0#", 3.14159 becomes "$3.14" and 0.5 becomes "$0.5".
        if (frac_pattern[i] == '0') min_frac = decimals;  // zeros up to the last '0' always show
    }

    std::string integer, fraction;
    decimal_digits(value, static_cast<int>(decimals), integer, fraction);
    // With "#.##", 0.25 becomes ".25", and with "0.##" it becomes "0.25".
    if (integer == "0") integer.clear();  // a lone zero shows only through a '0' of the pattern
    if (integer.size() < min_int) integer.insert(0, min_int - integer.size(), '0');
    while (fraction.size() > min_frac && fraction.back() == '0') fraction.pop_back();

    // The sign is dropped when the rounded digits are all zero: -0.004 with "0.00" gives "0.00".
    const bool zero = integer.find_first_not_of('0') == std::string::npos &&
                      fraction.find_first_not_of('0') == std::string::npos;
    std::string out(prefix);
    if (value < 0 && !zero) out += '-';
    out += integer;
    // The point is written even when no fraction digits remain: "#." with 3 gives "3.".
    if (point != std::string_view::npos) {
        out += '.';
        out += fraction;
    }
    out += suffix;
    return out;
}

// Only a to z change; bytes above 127 stay as they are.
std::string UCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper(c);
    return out;
}

// substr clips the length, so a length longer than the text returns the whole text.
std::string Left(std::string_view text, std::size_t length) { return std::string(text.substr(0, length)); }

std::string Right(std::string_view text, std::size_t length) {
    return length >= text.size() ? std::string(text) : std::string(text.substr(text.size() - length));
}

// start counts from 1, and 0 raises Invalid procedure call. A start past the end gives an empty
// string, and the length is clipped to the end.
std::string Mid(std::string_view text, std::size_t start, std::size_t length) {
    if (start == 0) throw Error(ERR_INVALID_CALL, "Invalid procedure call or argument");
    if (start > text.size()) return std::string();
    return std::string(text.substr(start - 1, length));
}

}  // namespace toolkit
