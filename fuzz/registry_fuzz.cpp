// Fuzz target: the registry file reader (the lines it skips too), and the size rules of a value read on
// whatever it accepts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace registry = platform::registry;
using namespace win32;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<registry::Hive> hive = registry::parse(text);
    if (!hive) return 0;
    // Skipped lines are named in order, each once, within the file.
    const std::size_t line_count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::size_t previous = 1;  // the header is never skipped
    for (const registry::Skipped& s : hive->skipped) {
        if (s.line <= previous || s.line > line_count || s.why == nullptr) __builtin_trap();
        previous = s.line;
    }
    for (const auto& [path, values] : hive->keys) {
        if (!hive->has_key(path) || path.find("\\\\") != std::string::npos) __builtin_trap();
        for (const auto& [name, value] : values) {
            if (registry::fold(name) != name) __builtin_trap();
            // Size only, then the buffer the registry text reader uses.
            DWORD type = 0, needed = 0;
            if (registry::read_value(value, &type, nullptr, &needed) != ERROR_SUCCESS || needed != value.data.size() ||
                type != value.type)
                __builtin_trap();
            std::vector<BYTE> buffer(255, 0xEE);
            DWORD got = 255;
            const LONG result = registry::read_value(value, &type, buffer.data(), &got);
            if (got != needed) __builtin_trap();
            if (needed <= 255) {
                if (result != ERROR_SUCCESS || !std::equal(value.data.begin(), value.data.end(), buffer.begin()))
                    __builtin_trap();
            } else if (result != ERROR_MORE_DATA || buffer != std::vector<BYTE>(255, 0xEE)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
