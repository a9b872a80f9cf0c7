// The program file's path and drive C: (no display needed).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

namespace fs = std::filesystem;
using namespace win32;

TEST(ModuleFileName, IsThisProgramAndTruncatesToTheBuffer) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    char buffer[4096] = {};
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), self.size());
    EXPECT_EQ(std::string(buffer), self);
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);
    EXPECT_EQ(std::string(small), self.substr(0, 4));
    EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 10), 0u);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 0), 0u);
}

class DriveC : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/platform-drive-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        for (const char* name : {"ORVELANTO_DRIVE_C", "XDG_DATA_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
        }
        unsetenv("ORVELANTO_DRIVE_C");
        unsetenv("XDG_DATA_HOME");
        setenv("HOME", (base_ + "/home").c_str(), 1);
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    static unsigned mode_of(const std::string& path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    std::string base_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DriveC, IsMadePrivateWhereTheEnvironmentSays) {
    struct Case {
        const char* drive;  // ORVELANTO_DRIVE_C relative to the base, or null
        const char* data;   // XDG_DATA_HOME relative to the base, or null
        const char* expect; // the folder, relative to the base
    };
    const Case cases[] = {
        {"/own/deep/drive_c", "/data", "/own/deep/drive_c"},
        {nullptr, "/data", "/data/orvelanto/drive_c"},
        {nullptr, nullptr, "/home/.local/share/orvelanto/drive_c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        if (c.drive) setenv("ORVELANTO_DRIVE_C", (base_ + c.drive).c_str(), 1); else unsetenv("ORVELANTO_DRIVE_C");
        if (c.data) setenv("XDG_DATA_HOME", (base_ + c.data).c_str(), 1); else unsetenv("XDG_DATA_HOME");
        std::string path;
        ASSERT_EQ(GetDriveRootA('C', &path), TRUE);
        EXPECT_EQ(path, base_ + c.expect);
        EXPECT_TRUE(fs::is_directory(path));
        EXPECT_EQ(mode_of(path), 0700u);
        EXPECT_EQ(mode_of(fs::path(path).parent_path().string()), 0700u) << "parents it made are private too";
        std::string again;
        EXPECT_EQ(GetDriveRootA('c', &again), TRUE);
        EXPECT_EQ(again, path);
    }
}

TEST_F(DriveC, RefusesLinksFilesRelativePathsAndOtherLetters) {
    std::string path = "unchanged";
    fs::create_directories(base_ + "/elsewhere");
    fs::create_directory_symlink(base_ + "/elsewhere", base_ + "/link");
    setenv("ORVELANTO_DRIVE_C", (base_ + "/link").c_str(), 1);
    EXPECT_EQ(GetDriveRootA('C', &path), FALSE) << "a link in its place is not followed";
    std::ofstream(base_ + "/file") << "x";
    setenv("ORVELANTO_DRIVE_C", (base_ + "/file").c_str(), 1);
    EXPECT_EQ(GetDriveRootA('C', &path), FALSE);
    setenv("ORVELANTO_DRIVE_C", "relative/drive", 1);
    EXPECT_EQ(GetDriveRootA('C', &path), FALSE);
    setenv("ORVELANTO_DRIVE_C", (base_ + "/ok").c_str(), 1);
    EXPECT_EQ(GetDriveRootA('D', &path), FALSE);
    EXPECT_EQ(GetDriveRootA('C', nullptr), FALSE);
    EXPECT_EQ(path, "unchanged");
}

TEST_F(DriveC, AFolderOthersMayWriteIntoIsRefusedAndLeftAlone) {
    for (const unsigned mode : {0777u, 0770u, 01777u}) {
        SCOPED_TRACE(mode);
        fs::create_directories(base_ + "/open");
        chmod((base_ + "/open").c_str(), mode);
        setenv("ORVELANTO_DRIVE_C", (base_ + "/open/").c_str(), 1);
        std::string path = "unchanged";
        EXPECT_EQ(GetDriveRootA('C', &path), FALSE);
        EXPECT_EQ(path, "unchanged");
        EXPECT_EQ(mode_of(base_ + "/open"), mode);
    }
    // Readable by others is no share: it is used as it is.
    chmod((base_ + "/open").c_str(), 0755);
    std::string path;
    ASSERT_EQ(GetDriveRootA('C', &path), TRUE);
    EXPECT_EQ(path, base_ + "/open");
    EXPECT_EQ(mode_of(path), 0755u);
}

}  // namespace
