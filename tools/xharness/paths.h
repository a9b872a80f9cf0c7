// Where the tests find the build and leave what they produce.
#pragma once

#include <string>

namespace xharness {

// $ORV_BUILD_DIR; else the nearest folder at or above this executable's folder that holds `orvelanto`;
// else ".".
std::string build_dir();
// build_dir()/test-artifacts/<name>, creating the folder. Screenshots of failing cases go there.
std::string artifact_path(const std::string& name);

}  // namespace xharness
