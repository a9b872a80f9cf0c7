// The built-in pictures, compiled into the program.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace assets {

// The bytes of a built-in JPEG picture by name: "panorama_2048", "panorama_1024", "notice_medium",
// "notice_low", "help_picture", "saver_icon". Empty for an unknown name.
std::span<const std::uint8_t> find(std::string_view name);

}  // namespace assets
