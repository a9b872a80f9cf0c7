/*
 * Maps each built-in picture's name to its bytes, which are linked in from the generated assembly.
 * The macro declares each picture's start and size symbols, a fixed table pairs every name with
 * them, and find scans the table in order.
 */
#include "assets/assets.h"

#include <array>
#include <cstddef>

// Start and length of each picture, defined by the generated pictures.S.
#define ORV_ASSET(name)                               \
    extern "C" const std::uint8_t orv_asset_##name[]; \
    extern "C" const std::uint64_t orv_asset_##name##_size;
ORV_ASSET(panorama_2048)
ORV_ASSET(panorama_1024)
ORV_ASSET(notice_medium)
ORV_ASSET(notice_low)
ORV_ASSET(help_picture)
ORV_ASSET(saver_icon)
#undef ORV_ASSET

namespace assets {
namespace {

struct Entry {
    std::string_view name;
    const std::uint8_t* data;
    const std::uint64_t* size;
};

#define ORV_ENTRY(name) \
    Entry { #name, orv_asset_##name, &orv_asset_##name##_size }
const std::array<Entry, 6> table{ORV_ENTRY(panorama_2048), ORV_ENTRY(panorama_1024), ORV_ENTRY(notice_medium),
                                 ORV_ENTRY(notice_low),    ORV_ENTRY(help_picture),  ORV_ENTRY(saver_icon)};
#undef ORV_ENTRY

}  // namespace

std::span<const std::uint8_t> find(std::string_view name) {
    for (const Entry& entry : table) {
        // The 64-bit size symbol is narrowed to size_t to form the span.
        if (entry.name == name) return {entry.data, static_cast<std::size_t>(*entry.size)};
    }
    // No name matched: an empty span with null data and zero size.
    return {};
}

}  // namespace assets
