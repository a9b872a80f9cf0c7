// The registry file behind RegOpenKeyExA, RegQueryValueExA and RegCloseKey: its reader and the size rules
// of a value read. Shared by the backend, its tests and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"

namespace platform::registry {

struct Value {
    win32::DWORD type = win32::REG_NONE;
    std::vector<std::uint8_t> data;  // a string's terminating NUL included
};

// A key's values by folded name; the default value (@) has the empty name.
using Values = std::map<std::string, Value>;

// A line of the file that the reader did not understand and skipped.
struct Skipped {
    std::size_t line;  // from 1; a value wrapped over lines is named by its first
    const char* why;
};

// The keys of a file by folded full path, "hkey_current_user\control panel\desktop". A key named only as
// the parent of another has no entry of its own but exists all the same (has_key).
struct Hive {
    std::map<std::string, Values> keys;
    std::vector<Skipped> skipped;  // in the order of the file
    bool has_key(const std::string& folded_path) const;
};

// A larger file holds no keys.
constexpr std::size_t max_file_size = 16u << 20;

// Reads the text of a registry file, in order: a value deletion ("X"=-) removes the value if the file set
// it before, a key deletion ([-KEY]) removes the key and every key below it. A line that is not understood
// is skipped and listed, with the values under it when it is a key line. Nothing when the text is too
// large or its first line is not REGEDIT4.
std::optional<Hive> parse(std::string_view text);

// ASCII letters to lower case; other bytes stay.
std::string fold(std::string_view text);

// Hands out a value by the size rules of RegQueryValueExA (see win32.h).
win32::LONG read_value(const Value& value, win32::DWORD* type, win32::BYTE* data, win32::DWORD* size);

// $ORVELANTO_REGISTRY_FILE, else $XDG_CONFIG_HOME/orvelanto/registry.reg, else
// ~/.config/orvelanto/registry.reg; "" when there is no absolute path.
std::string file_path();

}  // namespace platform::registry
