// A lock file in a folder, taken in turns: a lock on a file that the holder before removed is no lock, and
// nothing but a regular file at the name is ever used as one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/folder_files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::LockFile;
using State = LockFile::State;

// Two LockFile objects opened on the same name in the same folder stand in for two holders;
// try_take reports held, busy or unusable.
TEST(LockFile, TakenInTurnsAndNeverOnAFileNoLongerAtItsName) {
    orv_test::TempFolder temp;
    const platform::Fd folder = platform::open_folder(temp.path.string());
    ASSERT_TRUE(folder.valid());
    const fs::path lock = temp.path / "lock";
    LockFile first(folder.get(), "lock");
    LockFile second(folder.get(), "lock");
    ASSERT_EQ(first.try_take(), State::held);
    // The lock file is created with owner read and write only.
    EXPECT_EQ(fs::status(lock).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(second.try_take(), State::busy);
    EXPECT_FALSE(second.held());
    // The first lets go and removes the file; the second, which had it open, takes the name anew.
    first.let_go();
    EXPECT_FALSE(fs::exists(fs::symlink_status(lock)));
    // The second still has the old, now unlinked file open; taking it must not count, so it takes
    // the new file at the name, which therefore exists afterwards.
    ASSERT_EQ(second.try_take(), State::held);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock))) << "held a lock on a removed file";
    LockFile third(folder.get(), "lock");
    // The third opens the file now at the name, the one the second holds, and so must find it
    // busy.
    EXPECT_EQ(third.try_take(), State::busy) << "the lock held is not the one at the name";
    second.let_go();
    EXPECT_EQ(third.try_take(), State::held);
    third.let_go();
    // Each holder removed its file on letting go, so nothing is left in the folder.
    EXPECT_TRUE(fs::is_empty(temp.path));
}

TEST(LockFile, NothingButARegularFileAtTheNameIsUsed) {
    orv_test::TempFolder temp;
    const fs::path outside = temp.path / "outside";
    const fs::path inside = temp.path / "inside";
    fs::create_directory(outside);
    fs::create_directory(inside);
    orv_test::write_file(outside / "target", "theirs");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to a file", [&](const fs::path& p) { fs::create_symlink(outside / "target", p); }},
        {"a dangling link", [&](const fs::path& p) { fs::create_symlink(outside / "absent", p); }},
    };
    const platform::Fd folder = platform::open_folder(inside.string());
    ASSERT_TRUE(folder.valid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whatever the previous case left at the name is removed first.
        fs::remove_all(inside / "lock");
        c.make(inside / "lock");
        const auto before = fs::symlink_status(inside / "lock").type();
        {
            LockFile lock(folder.get(), "lock");
            // Anything but a regular file is reported as unusable, not busy, and is not held.
            EXPECT_EQ(lock.try_take(), State::unusable);
            EXPECT_FALSE(lock.held());
        }
        // The same entry type afterwards shows the lock neither replaced nor removed what it
        // found.
        EXPECT_EQ(fs::symlink_status(inside / "lock").type(), before) << "changed or removed";
    }
    // Following the link would have touched the target; its contents must be unchanged.
    EXPECT_EQ(orv_test::read_file(outside / "target"), "theirs");
    // The dangling link's target must not have been created through the link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "absent")));
}

}  // namespace
