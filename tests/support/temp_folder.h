// Private folders for tests, and the environment settings and whole-file reads and writes that go with
// them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tools/xharness/private_folder.h"

namespace orv_test {

// A private folder removed with all it holds (xharness::PrivateFolder), with the tests' default prefix.
class TempFolder : public xharness::PrivateFolder {
public:
    explicit TempFolder(const std::string& prefix = "orv-test") : xharness::PrivateFolder(prefix) {}
};

// Sets an environment variable (nullopt: removes it) while it lives, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const std::optional<std::string>& value);

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// A private drive C: for one test: a fresh folder whose c/ $ORVELANTO_DRIVE_C names while the test runs,
// with room beside it for things that must stay outside the drive. Removed afterwards.
class TempDrive {
public:
    TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    // Points $ORVELANTO_DRIVE_C at `root` instead (which need not exist).
    void use_root(const std::filesystem::path& root);

private:
    // Before the paths below, which lie in it.
    TempFolder folder_{"orv-drive"};
    ScopedEnv drive_variable_{"ORVELANTO_DRIVE_C", std::nullopt};

public:
    const std::filesystem::path base = folder_.path;         // the test's own folder
    const std::filesystem::path root = base / "c";           // drive C: (made, mode 0700)
    const std::filesystem::path outside = base / "outside";  // a folder beside the drive, for link targets (made)
};

// The whole content of a file, or "<missing>" when it cannot be read.
std::string read_file(const std::filesystem::path& file);
// Replaces the file's content, making the folders above it first where they are missing.
void write_file(const std::filesystem::path& file, const std::string& content);

}  // namespace orv_test
