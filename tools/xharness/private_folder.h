// A private temporary folder that goes with everything in it, for the tests and the benchmarks.
#pragma once

#include <filesystem>
#include <string>

namespace xharness {

// A fresh folder <temporary directory>/<prefix>-XXXXXX (mkdtemp: mode 0700, a name no one else has),
// removed with all it holds when this object goes, also where the write permission of a folder in it was
// taken away. Links in it are removed, never followed. Throws std::runtime_error when it cannot be made.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::string& prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path path;
};

}  // namespace xharness
