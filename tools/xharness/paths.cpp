/*
 * Finds the build folder, either from the environment or by walking up from the running
 * executable, and builds the artifact folder path beneath it.
 */
#include "tools/xharness/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace xharness {

std::string build_dir() {
    if (const char* dir = std::getenv("ORV_BUILD_DIR"); dir && *dir) return dir;
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (auto dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            if (std::filesystem::exists(dir / "orvelanto", error)) return dir.string();
            // The parent of the root path is the root itself, so without this check the walk would
            // never end.
            if (dir == dir.root_path()) break;
        }
    }
    return ".";
}

std::string artifact_path(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(build_dir()) / "test-artifacts";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return (dir / name).string();
}

}  // namespace xharness
