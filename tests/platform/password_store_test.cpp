// The password store: only an Argon2id hash reaches the disk, in a private file, and nothing but the
// right password verifies against it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/password_store.h"
#include "platform/x11_password.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::PasswordStore;

using orv_test::read_file;

class PasswordStoreTest : public ::testing::Test {
protected:
    orv_test::TempFolder folder{"orv-password"};
    const fs::path dir = folder.path;
};

TEST_F(PasswordStoreTest, StoresOnlyAHashInAPrivateFileAndVerifiesOnlyTheRightPassword) {
    const fs::path file = dir / "nested" / "folders" / "password";
    PasswordStore store(file.string());
    EXPECT_EQ(store.state(), PasswordStore::State::Unset);
    EXPECT_FALSE(store.verify("", 0));

    const std::string secret = "Gizli-parola 42";
    ASSERT_TRUE(store.store(secret.data(), secret.size()));
    EXPECT_EQ(store.state(), PasswordStore::State::Set);

    const std::string text = read_file(file);
    EXPECT_EQ(text.rfind("$argon2id$", 0), 0u) << text;
    EXPECT_EQ(text.find(secret), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    EXPECT_TRUE(store.verify(secret.data(), secret.size()));
    EXPECT_FALSE(store.verify("Gizli-parola 43", 15));
    EXPECT_FALSE(store.verify(secret.data(), secret.size() - 1));

    // A new password replaces the old one.
    ASSERT_TRUE(store.store("yeni", 4));
    EXPECT_TRUE(store.verify("yeni", 4));
    EXPECT_FALSE(store.verify(secret.data(), secret.size()));
}

// A password is its UTF-8 bytes, as the dialogs keep them: a hash stored for a word verifies those exact
// bytes and no other spelling of it. A Latin-1 letter was always stored as its two UTF-8 bytes, so a
// password set before the dialogs took every letter still verifies.
TEST_F(PasswordStoreTest, APasswordIsItsUtf8Bytes) {
    struct Case {
        const char* label;
        std::string stored;
        std::vector<std::string> others;  // never verify
    };
    const Case cases[] = {
        {"a Latin-1 letter", "caf\xC3\xA9", {"caf\xE9", "cafe", "caf\xC3"}},
        {"Turkish letters",
         "\xC5\x9F"
         "ifre",
         {"\xC4\x9F"
          "ifre",
          "ifre", "sifre",
          "\x5F"
          "ifre"}},
        {"dotted and dotless i", "\xC4\xB0\xC4\xB1", {"Ii", "\xC4\xB1\xC4\xB0", "\xC4\xB0"}},
        {"Cyrillic", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C", {"", "\xD0\xBF\xD0\xB0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PasswordStore store((dir / "password").string());
        ASSERT_TRUE(store.store(c.stored.data(), c.stored.size()));
        EXPECT_TRUE(store.verify(c.stored.data(), c.stored.size()));
        for (const std::string& other : c.others) EXPECT_FALSE(store.verify(other.data(), other.size())) << other;
    }
}

// A file made with the given mode (umask aside).
void write_private(const fs::path& file, const std::string& text, mode_t mode = 0600) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(fchmod(fd, mode), 0);
    close(fd);
}

// `text` with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The hash of "parola" as the store writes it, without its line end.
std::string stored_hash(const fs::path& dir) {
    const fs::path file = dir / "source";
    EXPECT_TRUE(PasswordStore(file.string()).store("parola", 6));
    std::string text = read_file(file);
    fs::remove(file);
    EXPECT_EQ(text.back(), '\n');
    text.pop_back();
    return text;
}

TEST_F(PasswordStoreTest, OneWellFormedHashInAPrivateFileIsAPassword) {
    const std::string hash = stored_hash(dir);
    ASSERT_NE(hash.find("$m=65536,t=2,p=1$"), std::string::npos) << hash;
    struct Case {
        const char* label;
        std::string text;
        mode_t mode;
        bool verifies;  // the hash is that of "parola"
    };
    const Case cases[] = {
        {"as stored", hash + "\n", 0600, true},
        {"without its line end", hash, 0600, true},
        {"readable by its owner only", hash + "\n", 0400, true},
        // Costs up to twice what the store writes; the hash no longer matches, but the file is read.
        {"costs at their bounds", replaced(replaced(replaced(hash, "t=2", "t=4"), "m=65536", "m=131072"), "p=1", "p=2"),
         0600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = dir / "password";
        fs::remove_all(file);
        write_private(file, c.text, c.mode);
        PasswordStore store(file.string());
        EXPECT_EQ(store.state(), PasswordStore::State::Set);
        if (c.verifies) {
            EXPECT_TRUE(store.verify("parola", 6));
            EXPECT_FALSE(store.verify("parolA", 6));
        }
    }
}

// Anything but one well-formed hash of bounded cost in a private regular file of the user's is damaged: no
// password verifies against it, and nothing in it is costly to look at.
TEST_F(PasswordStoreTest, ADamagedFileVerifiesNothing) {
    const std::string hash = stored_hash(dir);
    struct Case {
        const char* label;
        std::string text;
        mode_t mode;
        const char* reason;  // part of what the store says
    };
    const char* const malformed = "holds a malformed or cut-off Argon2id hash";
    const char* const costly = "asks for more hashing work than allowed";
    const Case cases[] = {
        {"others could read it", hash + "\n", 0644, "has mode 0644, so others could read the hash"},
        {"its group could read it", hash + "\n", 0640, "has mode 0640, so others could read the hash"},
        {"others could write it", hash + "\n", 0602, "has mode 0602, so others could change it"},
        {"cut off by one character", hash.substr(0, hash.size() - 1) + "\n", 0600, malformed},
        {"cut off to a whole number of bytes", hash.substr(0, hash.size() - 21) + "\n", 0600, malformed},
        {"cut off in the salt", hash.substr(0, 40), 0600, malformed},
        {"an extra line", hash + "\n" + hash + "\n", 0600, "holds more than one line"},
        {"an empty line after it", hash + "\n\n", 0600, "holds more than one line"},
        {"a carriage return", hash + "\r\n", 0600, malformed},
        {"a blank before it", " " + hash + "\n", 0600, "holds no Argon2id hash"},
        {"a NUL inside", hash.substr(0, hash.size() - 1) + std::string(1, '\0') + "\n", 0600, malformed},
        {"far too long", hash + std::string(300, 'A') + "\n", 0600, "is too long for a password hash"},
        {"clear text", "parola\n", 0600, "holds no Argon2id hash"},
        {"another hash kind", replaced(hash, "$argon2id$", "$argon2i$") + "\n", 0600, "holds no Argon2id hash"},
        {"empty", "", 0600, "is empty"},
        {"another version", replaced(hash, "v=19", "v=16") + "\n", 0600, malformed},
        {"a leading zero", replaced(hash, "m=65536", "m=065536") + "\n", 0600, malformed},
        {"no time at all", replaced(hash, "t=2", "t=0") + "\n", 0600, malformed},
        {"a time cost that never ends", replaced(hash, "t=2", "t=4000000000") + "\n", 0600,
         "(t=4000000000, m=65536, p=1; at most t=4, m=131072, p=2)"},
        {"a memory cost of 4 GiB", replaced(hash, "m=65536", "m=4194304") + "\n", 0600, costly},
        {"a time cost one above its bound", replaced(hash, "t=2", "t=5") + "\n", 0600, costly},
        {"a memory cost one above its bound", replaced(hash, "m=65536", "m=131073") + "\n", 0600, costly},
        {"lanes above their bound", replaced(hash, "p=1", "p=3") + "\n", 0600, costly},
        {"a cost past 64 bits", replaced(hash, "t=2", "t=123456789012345678901234567890") + "\n", 0600,
         "t=(too large)"},
    };
    const auto check = [](const fs::path& file, const std::string& reason) {
        PasswordStore store(file.string());
        // Asked first, so that a costly hash is never verified when the file passes for a password.
        const PasswordStore::Reading reading = store.examine();
        ASSERT_EQ(reading.state, PasswordStore::State::Damaged);
        EXPECT_NE(reading.reason.find(reason), std::string::npos) << reading.reason;
        EXPECT_FALSE(store.verify("parola", 6));
        EXPECT_FALSE(store.verify("", 0));
    };
    const fs::path file = dir / "password";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(file);
        write_private(file, c.text, c.mode);
        check(file, c.reason);
    }
    // Not a regular file of the user's.
    struct Odd {
        const char* label;
        void (*make)(const fs::path& file, const std::string& hash);
        const char* reason;
        bool needs_root;  // only root can give a file away
    };
    const Odd odd[] = {
        {"a folder", [](const fs::path& f, const std::string&) { fs::create_directory(f); }, "is not a regular file",
         false},
        {"a pipe", [](const fs::path& f, const std::string&) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         "is not a regular file", false},
        {"a link to a hash",
         [](const fs::path& f, const std::string& h) {
             write_private(f.parent_path() / "real", h + "\n");
             fs::create_symlink(f.parent_path() / "real", f);
         },
         "is a symbolic link", false},
        {"another user's",
         [](const fs::path& f, const std::string& h) {
             write_private(f, h + "\n");
             ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
         },
         "belongs to another user", true},
    };
    for (const Odd& o : odd) {
        SCOPED_TRACE(o.label);
        if (o.needs_root && geteuid() != 0) continue;
        fs::remove_all(file);
        o.make(file, hash);
        check(file, o.reason);
    }
    // A missing file is no password set, not a damaged one.
    fs::remove_all(file);
    EXPECT_EQ(PasswordStore(file.string()).state(), PasswordStore::State::Unset);
}

TEST_F(PasswordStoreTest, StoringOverALinkReplacesTheLinkNotItsTarget) {
    const fs::path target = dir / "target";
    std::ofstream(target) << "keep me\n";
    fs::create_symlink(target, dir / "password");
    PasswordStore store((dir / "password").string());
    ASSERT_TRUE(store.store("parola", 6));
    EXPECT_EQ(read_file(target), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(dir / "password"));
    EXPECT_TRUE(store.verify("parola", 6));
}

// The folder that holds the file must be the user's own: a link in its place, or a folder that others may
// write into, stores nothing and leaves the place as it was.
TEST_F(PasswordStoreTest, AFolderThatIsALinkOrSharedStoresNothing) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_symlink(elsewhere, dir / "linked");
    EXPECT_FALSE(PasswordStore((dir / "linked" / "password").string()).store("parola", 6));
    EXPECT_FALSE(fs::exists(elsewhere / "password"));

    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    EXPECT_FALSE(PasswordStore((shared / "password").string()).store("parola", 6));
    EXPECT_FALSE(fs::exists(shared / "password"));
    EXPECT_EQ(fs::status(shared).permissions(), fs::perms::all);
}

// A save that fails says why, to follow the file's path, and leaves no temporary file behind.
TEST_F(PasswordStoreTest, AFailedSaveSaysWhy) {
    struct Case {
        const char* label;
        std::string file;
        void (*prepare)(const fs::path& dir);
        std::string why;
        bool needs_user = false;  // root may write anywhere
    };
    const std::string d = dir.string();
    const Case cases[] = {
        {"no path", "", [](const fs::path&) {}, "has no absolute path (set HOME or ORVELANTO_PASSWORD_FILE)"},
        {"a folder others may write into", d + "/shared/password",
         [](const fs::path& dir) {
             fs::create_directory(dir / "shared");
             fs::permissions(dir / "shared", fs::perms::all);
         },
         "cannot be written: its folder " + d + "/shared is refused (its mode 0777 lets others in)"},
        {"a folder that is a link", d + "/linked/password",
         [](const fs::path& dir) {
             fs::create_directory(dir / "elsewhere");
             fs::create_directory_symlink(dir / "elsewhere", dir / "linked");
         },
         "cannot be written: its folder " + d + "/linked is refused (it is a symbolic link)"},
        {"a file in the folder's place", d + "/file/password",
         [](const fs::path& dir) { orv_test::write_file(dir / "file", "x"); },
         "cannot be written: its folder " + d + "/file is refused (cannot open \"file\": Not a directory)"},
        {"a read-only folder", d + "/read-only/password",
         [](const fs::path& dir) {
             fs::create_directory(dir / "read-only");
             fs::permissions(dir / "read-only", fs::perms(0500));
         },
         "cannot be written: no temporary file can be made in its folder (Permission denied)", true},
        {"a folder in the file's place", d + "/taken/password",
         [](const fs::path& dir) { fs::create_directories(dir / "taken" / "password" / "inside"); },
         "cannot be written: the new file cannot take its place (Is a directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needs_user && geteuid() == 0) continue;
        c.prepare(dir);
        std::string why = "unchanged";
        EXPECT_FALSE(PasswordStore(c.file).store("parola", 6, &why));
        EXPECT_EQ(why, c.why);
        if (!c.file.empty() && fs::is_directory(fs::path(c.file).parent_path())) {
            for (const auto& e : fs::directory_iterator(fs::path(c.file).parent_path()))
                EXPECT_EQ(e.path().filename(), "password") << "left behind";
        }
    }
    // The file cannot be written to its end (the disk full, or here the size allowed to this process).
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string why;
    const bool stored = PasswordStore(d + "/limited/password").store("parola", 6, &why);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, xfsz);
    EXPECT_FALSE(stored);
    EXPECT_EQ(why, "cannot be written (File too large)");
    EXPECT_TRUE(fs::is_empty(dir / "limited")) << "a temporary file was left";
}

// What the change dialog shows and standard error says when the new password cannot be saved. The path
// comes from the environment: its control characters reach standard error escaped.
TEST(PasswordSaveFailure, TheDialogAndStandardErrorSayWhy) {
    const std::string why = "cannot be written (No space left on device)";
    struct Case {
        std::string path;
        std::string line;
    };
    const Case cases[] = {
        {"/home/u/.config/orvelanto/password",
         "orvelanto: the password could not be saved: /home/u/.config/orvelanto/password " + why +
             "; nothing was changed\n"},
        {"/tmp/\x1b[2Jpass\nword",
         "orvelanto: the password could not be saved: /tmp/\\x1b[2Jpass\\x0aword " + why + "; nothing was changed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        const std::string shown = platform::x11::save_failure_notice(c.path, why);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(shown, "The password could not be saved; nothing was changed. The password file\n" + c.path + "\n" +
                             why + ".");
    }
}

TEST(PasswordStorePath, PerUserFileFromTheEnvironment) {
    struct Row {
        const char* file;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Row rows[] = {
        {"/x/pw", "/cfg", "/home/u", "/x/pw"},
        {nullptr, "/cfg", "/home/u", "/cfg/orvelanto/password"},
        {"", "/cfg", "/home/u", "/cfg/orvelanto/password"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/orvelanto/password"},
        {nullptr, "relative", "/home/u", "/home/u/.config/orvelanto/password"},
        {"relative/pw", "/cfg", "/home/u", ""},  // a relative file is no place: nothing is stored
    };
    // Each put back after the test, as it was.
    orv_test::ScopedEnv file("ORVELANTO_PASSWORD_FILE", std::nullopt);
    orv_test::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    orv_test::ScopedEnv home("HOME", std::nullopt);
    const auto value = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    for (const Row& row : rows) {
        file.set(value(row.file));
        xdg.set(value(row.xdg));
        home.set(value(row.home));
        EXPECT_EQ(PasswordStore::for_user().path(), row.expected);
    }
}

}  // namespace
