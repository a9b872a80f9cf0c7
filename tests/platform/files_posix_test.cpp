// The program file's path and drive C: (no display needed).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/win32.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/temp_folder.h"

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
    static unsigned mode_of(const std::string& path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    orv_test::TempFolder folder_{"platform-drive"};
    const std::string base_ = folder_.path.string();
    orv_test::ScopedEnv drive_{"ORVELANTO_DRIVE_C", std::nullopt};
    orv_test::ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
    orv_test::ScopedEnv home_{"HOME", base_ + "/home"};
};

TEST_F(DriveC, IsMadePrivateWhereTheEnvironmentSays) {
    struct Case {
        const char* drive;   // ORVELANTO_DRIVE_C relative to the base, or null
        const char* data;    // XDG_DATA_HOME relative to the base, or null
        const char* expect;  // the folder, relative to the base
    };
    const Case cases[] = {
        {"/own/deep/drive_c", "/data", "/own/deep/drive_c"},
        {nullptr, "/data", "/data/orvelanto/drive_c"},
        {nullptr, nullptr, "/home/.local/share/orvelanto/drive_c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        if (c.drive) setenv("ORVELANTO_DRIVE_C", (base_ + c.drive).c_str(), 1);
        else unsetenv("ORVELANTO_DRIVE_C");
        if (c.data) setenv("XDG_DATA_HOME", (base_ + c.data).c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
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

// Drive C: must be this user's own folder with no access for anyone else; anything else is refused,
// left as it is, and one line on stderr names the folder and says why. Root is held to the same rule:
// "/" and "/etc" are root's, but others may read them.
TEST_F(DriveC, AFolderThatIsNotPrivateIsRefusedAndLeftAlone) {
    struct Case {
        const char* what;
        std::string folder;
        unsigned mode;     // given to a folder the test makes; 0: a folder of the system, left as it is
        bool other_owner;  // the test's folder belongs to another user (root only can arrange that)
        const char* why;   // a word the message must hold
    };
    const std::string own = base_ + "/own";
    const char* const system_why = geteuid() == 0 ? "mode 0755" : "owned by";
    const Case cases[] = {
        {"the file system's root", "/", 0, false, system_why}, {"a system folder", "/etc", 0, false, system_why},
        {"others may read", own, 0755, false, "mode 0755"},    {"the group may read", own, 0750, false, "mode 0750"},
        {"others may pass", own, 0701, false, "mode 0701"},    {"the group may write", own, 0770, false, "mode 0770"},
        {"everyone may write", own, 0777, false, "mode 0777"}, {"shared like /tmp", own, 01777, false, "mode 1777"},
        {"another user's", own, 0700, true, "owned by"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.other_owner && geteuid() != 0) continue;  // only root can give a folder away
        struct stat before {};
        if (c.mode != 0) {
            fs::create_directories(c.folder);
            ASSERT_EQ(chmod(c.folder.c_str(), c.mode), 0);
            if (c.other_owner) {
                ASSERT_EQ(chown(c.folder.c_str(), 65534, 65534), 0);
            }
        }
        ASSERT_EQ(lstat(c.folder.c_str(), &before), 0);
        setenv("ORVELANTO_DRIVE_C", c.folder.c_str(), 1);
        std::string path = "unchanged";
        orv_test::StderrCapture capture;
        EXPECT_EQ(GetDriveRootA('C', &path), FALSE);
        EXPECT_EQ(GetDriveRootA('C', &path), FALSE);  // asked again: still refused, not said twice
        const std::string said = capture.text();
        EXPECT_EQ(path, "unchanged");
        struct stat after {};
        ASSERT_EQ(lstat(c.folder.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("'" + c.folder + "'"), std::string::npos) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        if (c.mode != 0) fs::remove_all(c.folder);
    }
    // Only the user's own folder with mode 0700 serves.
    fs::create_directories(own);
    chmod(own.c_str(), 0700);
    setenv("ORVELANTO_DRIVE_C", own.c_str(), 1);
    std::string path;
    orv_test::StderrCapture capture;
    ASSERT_EQ(GetDriveRootA('C', &path), TRUE);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(path, own);
}

// The lines that say why drive C: cannot serve, as text. Its path comes from the environment: control
// characters in it are shown escaped, so it cannot clear or rewrite the terminal.
TEST_F(DriveC, TheRefusalSaysWhyInOneLine) {
    struct Case {
        const char* what;
        std::optional<std::string> drive;  // ORVELANTO_DRIVE_C
        std::string home;
        std::string line;  // after "<program>: "
    };
    const std::string own = base_ + "/own";
    const std::string private_rule = "; it must be a folder of this user with no access for anyone else (mode 0700)\n";
    const Case cases[] = {
        {"no absolute path anywhere", std::nullopt, "relative/home",
         "no folder for drive C: ORVELANTO_DRIVE_C, XDG_DATA_HOME or HOME must name an absolute path\n"},
        {"others may read", own, base_,
         "the folder for drive C: '" + own + "' is refused: its mode 0755 lets others in" + private_rule},
        {"control characters in the name", own + "\x1b[2J\n\x9b", base_,
         "the folder for drive C: '" + own + "\\x1b[2J\\x0a\\x9b' is refused: its mode 0755 lets others in" +
             private_rule},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive_.set(c.drive);
        home_.set(c.home);
        if (c.drive) {
            fs::create_directories(*c.drive);
            ASSERT_EQ(chmod(c.drive->c_str(), 0755), 0);
        }
        std::string path = "unchanged";
        testing::internal::CaptureStderr();
        EXPECT_EQ(GetDriveRootA('C', &path), FALSE);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) + ": " + c.line);
        EXPECT_EQ(path, "unchanged");
    }
}

// A creation that fails part of the way removes the folders it made, and only those.
TEST_F(DriveC, AFailedCreationLeavesNothingBehind) {
    fs::create_directories(base_ + "/keep");
    std::string deep = base_ + "/keep";
    while (deep.size() < 5000) deep += "/" + std::string(100, 'd');
    const struct {
        const char* what;
        std::string folder;
    } cases[] = {
        {"a path longer than the system takes", deep},
        {"a name longer than the file system takes", base_ + "/keep/new/newer/" + std::string(300, 'n') + "/c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("ORVELANTO_DRIVE_C", c.folder.c_str(), 1);
        std::string path = "unchanged";
        orv_test::StderrCapture capture;
        EXPECT_EQ(GetDriveRootA('C', &path), FALSE);
        const std::string said = capture.text();
        EXPECT_EQ(path, "unchanged");
        EXPECT_TRUE(fs::is_empty(base_ + "/keep")) << "folders it made stayed";
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    EXPECT_TRUE(fs::is_directory(base_ + "/keep")) << "a folder it did not make went";
}

}  // namespace
