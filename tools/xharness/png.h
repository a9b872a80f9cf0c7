// Screenshots as PNG files, for the runner and for the pictures of failing cases.
#pragma once

#include <string>

#include "tools/xharness/image.h"

namespace xharness {

// 8-bit RGB, written by libpng. False on an empty image, one whose pixels do not match its size, or a
// write error.
bool save_png(const Image& image, const std::string& path);

}  // namespace xharness
