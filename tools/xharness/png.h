// Screenshots as PNG files, for the runner and for the pictures of failing cases.
#pragma once

#include <string>

#include "tools/xharness/image.h"

namespace xharness {

// False on an empty image or a write error.
bool save_png(const Image& image, const std::string& path);

}  // namespace xharness
