// A private drive C: for one test: a fresh folder under /tmp that $ORVELANTO_DRIVE_C names while the
// test runs, with room beside it for things that must stay outside the drive. Removed afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace orv_test {

class TempDrive {
public:
    TempDrive();
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    // Points $ORVELANTO_DRIVE_C at `root` instead (which need not exist).
    void use_root(const std::filesystem::path& root);

    std::filesystem::path base;     // the test's own folder
    std::filesystem::path root;     // drive C: (made, mode 0700)
    std::filesystem::path outside;  // a folder beside the drive, for link targets (made)
};

// The whole content of a file, or "<missing>".
std::string read_all(const std::filesystem::path& file);
void write_all(const std::filesystem::path& file, const std::string& content);

}  // namespace orv_test
