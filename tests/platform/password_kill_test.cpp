// A password save killed between writing its temporary file and putting it in place leaves that file, a
// full copy of the hash. The next save removes such copies, and nothing else that only looks like one. The
// kill comes at a fixed point (the preloaded stop_before_rename library stops the saving process just
// before its rename), not after some time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/password_store.h"
#include "tests/support/temp_folder.h"
#include "tools/xharness/xharness.h"

namespace {

namespace fs = std::filesystem;
using orv_test::read_file;
using orv_test::write_file;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

class KilledPasswordSave : public testing::Test {
protected:
    // A process saving "eski" in `file`, stopped just before its rename.
    std::unique_ptr<xharness::Child> stopped_save() {
        const char* asan = std::getenv("ASAN_OPTIONS");
        // The sanitizer runtime would refuse to start behind a preloaded library.
        const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
        auto saving = std::make_unique<xharness::Child>(
            std::vector<std::string>{PASSWORD_SAVE_PROBE, file.string(), "eski"},
            std::vector<std::pair<std::string, std::string>>{{"LD_PRELOAD", STOP_BEFORE_RENAME},
                                                             {"ORV_STOP_BEFORE_RENAME_OF", "password."},
                                                             {"ASAN_OPTIONS", asan_options}});
        const bool stopped = xharness::wait_until([&] { return saving->stopped() || !saving->running(); }, 60000);
        EXPECT_TRUE(stopped && saving->stopped()) << "the save never reached its rename\n" << saving->output();
        return saving;
    }

    orv_test::TempFolder temp{"orv-password-kill"};
    const fs::path dir = temp.path / "config";
    const fs::path file = dir / "password";
};

TEST_F(KilledPasswordSave, TheNextSaveRemovesWhatItLeftAndNothingElse) {
    // Two saves killed just before their rename, one after the other: each leaves its temporary file,
    // and the second removed what the first left.
    std::string left;
    for (int kill = 1; kill <= 2; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const std::unique_ptr<xharness::Child> saving = stopped_save();
        ASSERT_TRUE(saving->stopped());
        saving->kill(SIGKILL);
        int status = 0;
        ASSERT_TRUE(saving->wait_exit(20000, &status));
        EXPECT_EQ(status, 128 + SIGKILL);
        const std::set<std::string> names = names_in(dir);
        ASSERT_EQ(names.size(), 1u) << "leftovers pile up";
        left = *names.begin();
        EXPECT_EQ(left.rfind("password.", 0), 0u) << left;
        EXPECT_EQ(left.size(), std::string("password.XXXXXX").size()) << left;
        EXPECT_EQ(read_file(dir / left).rfind("$argon2id$", 0), 0u) << "the copy of the hash";
    }

    // Names like a leftover's that are not one are kept: a link (and what it points to), a file with
    // another name too, one that a save in progress holds locked, a folder, another user's file, and
    // names only close to the pattern.
    const fs::path outside = temp.path / "outside";
    write_file(outside, "not ours");
    struct Decoy {
        const char* name;
        const char* what;
        bool needs_root;  // only root can give a file away
    };
    const Decoy decoys[] = {
        {"password.Link01", "a link to a file outside", false},
        {"password.Hard01", "a file that also has another name", false},
        {"password.Lockd1", "a file held locked", false},
        {"password.Dir001", "a folder", false},
        {"password.Other1", "another user's file", true},
        {"password.abc12", "five letters", false},
        {"password.abc1234", "seven letters", false},
        {"password.ab-c12", "not only letters and digits", false},
        {"passwordXabc123", "no dot", false},
        {"secret.abc123", "another file's pattern", false},
    };
    fs::create_symlink(outside, dir / "password.Link01");
    write_file(dir / "password.Hard01", "x");
    fs::create_hard_link(dir / "password.Hard01", dir / "second-name");
    write_file(dir / "password.Lockd1", "x");
    const int locked = open((dir / "password.Lockd1").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(flock(locked, LOCK_EX | LOCK_NB), 0);
    fs::create_directory(dir / "password.Dir001");
    for (const char* name :
         {"password.abc12", "password.abc1234", "password.ab-c12", "passwordXabc123", "secret.abc123"})
        write_file(dir / name, "x");
    if (geteuid() == 0) {
        write_file(dir / "password.Other1", "x");
        ASSERT_EQ(chown((dir / "password.Other1").c_str(), 65534, 65534), 0);
    }

    // A save that runs to its end leaves no leftover and keeps all the rest.
    const platform::PasswordStore store(file.string());
    std::string why;
    ASSERT_TRUE(store.store("yeni", 4, &why)) << why;
    close(locked);
    EXPECT_TRUE(store.verify("yeni", 4));
    const std::set<std::string> names = names_in(dir);
    EXPECT_EQ(names.count(left), 0u) << "the killed save's copy of the hash stayed";
    for (const Decoy& d : decoys) {
        if (d.needs_root && geteuid() != 0) continue;
        EXPECT_EQ(names.count(d.name), 1u) << d.name << ", " << d.what << ", was removed";
    }
    std::set<std::string> expected = {"password", "second-name"};
    for (const Decoy& d : decoys)
        if (!d.needs_root || geteuid() == 0) expected.insert(d.name);
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(fs::is_symlink(dir / "password.Link01"));
    EXPECT_EQ(read_file(outside), "not ours");
}

// A save that is still writing holds its temporary file locked: a save meanwhile does not take it for a
// leftover, and the first one then puts its file in place as it would have.
TEST_F(KilledPasswordSave, ASaveInProgressKeepsItsTemporaryFile) {
    const std::unique_ptr<xharness::Child> first = stopped_save();
    ASSERT_TRUE(first->stopped());
    const std::set<std::string> before = names_in(dir);
    ASSERT_EQ(before.size(), 1u);
    std::string why;
    ASSERT_TRUE(platform::PasswordStore(file.string()).store("yeni", 4, &why)) << why;
    EXPECT_EQ(names_in(dir), (std::set<std::string>{*before.begin(), "password"}));
    first->kill(SIGCONT);
    int status = -1;
    ASSERT_TRUE(first->wait_exit(60000, &status));
    EXPECT_EQ(status, 0) << first->output();
    EXPECT_EQ(names_in(dir), std::set<std::string>{"password"});
    EXPECT_TRUE(platform::PasswordStore(file.string()).verify("eski", 4));
}

}  // namespace
