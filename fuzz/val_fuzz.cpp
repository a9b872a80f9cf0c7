// Fuzz target: the number reader. Blanks count nowhere, so taking them out never changes the answer, and
// the answer is a number (an overflow is an error, never an infinity or a NaN).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/errors.h"
#include "toolkit/text.h"

namespace {

std::optional<double> read(std::string_view text) {
    try {
        return toolkit::Val(text);
    } catch (const toolkit::Error& e) {
        if (e.number() != toolkit::ERR_OVERFLOW) __builtin_trap();
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<double> value = read(text);
    if (value && !std::isfinite(*value)) __builtin_trap();
    std::string packed;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') packed += c;
    const std::optional<double> again = read(packed);
    if (value.has_value() != again.has_value() || (value && *value != *again)) __builtin_trap();
    return 0;
}
