// The password store: only an Argon2id hash reaches the disk, in a private file, and nothing but the
// right password verifies against it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/password_store.h"

namespace {

namespace fs = std::filesystem;
using platform::PasswordStore;

// Reads the whole file in binary mode, so the checks below see the stored text byte for byte.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PasswordStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orv-password-XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern in place, so afterwards pattern names the new
        // folder; each test thus gets a fresh folder that TearDown removes with everything in it.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(PasswordStoreTest, StoresOnlyAHashInAPrivateFileAndVerifiesOnlyTheRightPassword) {
    // The folders nested and folders do not exist yet, so storing must create them; the parent's
    // mode is checked below.
    const fs::path file = dir / "nested" / "folders" / "password";
    PasswordStore store(file.string());
    EXPECT_EQ(store.state(), PasswordStore::State::Unset);
    // Before anything is stored, not even the empty password verifies.
    EXPECT_FALSE(store.verify("", 0));

    const std::string secret = "Gizli-parola 42";
    ASSERT_TRUE(store.store(secret.data(), secret.size()));
    EXPECT_EQ(store.state(), PasswordStore::State::Set);

    const std::string text = slurp(file);
    // rfind from position 0 can match only at the start, so this checks that the file begins with
    // the Argon2id prefix.
    EXPECT_EQ(text.rfind("$argon2id$", 0), 0u) << text;
    EXPECT_EQ(text.find(secret), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so 0600 means owner
    // read and write and nothing more.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    EXPECT_TRUE(store.verify(secret.data(), secret.size()));
    EXPECT_FALSE(store.verify("Gizli-parola 43", 15));
    // A password one byte short of the right one fails, so the given length counts and a prefix
    // does not match.
    EXPECT_FALSE(store.verify(secret.data(), secret.size() - 1));

    // A new password replaces the old one.
    ASSERT_TRUE(store.store("yeni", 4));
    EXPECT_TRUE(store.verify("yeni", 4));
    EXPECT_FALSE(store.verify(secret.data(), secret.size()));
}

TEST_F(PasswordStoreTest, AFileThatIsNoHashOrALinkVerifiesNothing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since every lambda in the table captures nothing.
        void (*make)(const fs::path& file, const fs::path& dir);
    };
    const Case cases[] = {
        {"clear text", [](const fs::path& f, const fs::path&) { std::ofstream(f) << "parola\n"; }},
        {"another hash kind", [](const fs::path& f, const fs::path&) { std::ofstream(f) << "$argon2i$v=19$x\n"; }},
        {"empty", [](const fs::path& f, const fs::path&) { std::ofstream{f}; }},
        {"folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); }},
        {"link to a hash", [](const fs::path& f, const fs::path& d) {
             // The link points at a real Argon2id hash, yet the case still expects Damaged, so a
             // link is not followed even to a valid file.
             PasswordStore(d / "real").store("parola", 6);
             fs::create_symlink(d / "real", f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "password";
        // Clears what the previous case left, whether a file, a folder or a link; for a link, only
        // the link itself goes.
        fs::remove_all(file);
        c.make(file, dir);
        PasswordStore store(file.string());
        EXPECT_EQ(store.state(), PasswordStore::State::Damaged);
        EXPECT_FALSE(store.verify("parola", 6));
        EXPECT_FALSE(store.verify("", 0));
    }
}

TEST_F(PasswordStoreTest, StoringOverALinkReplacesTheLinkNotItsTarget) {
    const fs::path target = dir / "target";
    std::ofstream(target) << "keep me\n";
    fs::create_symlink(target, dir / "password");
    PasswordStore store((dir / "password").string());
    ASSERT_TRUE(store.store("parola", 6));
    // The target keeps its text, so storing replaced the link rather than writing through it.
    EXPECT_EQ(slurp(target), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(dir / "password"));
    EXPECT_TRUE(store.verify("parola", 6));
}

// The folder that holds the file must be the user's own: a link in its place, or a folder that others may
// write into, stores nothing and leaves the place as it was.
TEST_F(PasswordStoreTest, AFolderThatIsALinkOrSharedStoresNothing) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_symlink(elsewhere, dir / "linked");
    // The folder named linked is a link to elsewhere, so storing must fail and nothing may appear
    // in elsewhere.
    EXPECT_FALSE(PasswordStore((dir / "linked" / "password").string()).store("parola", 6));
    EXPECT_FALSE(fs::exists(elsewhere / "password"));

    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    // fs::perms::all is 0777, so others may write into this folder.
    fs::permissions(shared, fs::perms::all);
    EXPECT_FALSE(PasswordStore((shared / "password").string()).store("parola", 6));
    EXPECT_FALSE(fs::exists(shared / "password"));
    // The failed store leaves the shared folder's mode as it was rather than tightening it.
    EXPECT_EQ(fs::status(shared).permissions(), fs::perms::all);
}

TEST(PasswordStorePath, PerUserFileFromTheEnvironment) {
    struct Row {
        const char* file;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // The rows give the order: ORVELANTO_PASSWORD_FILE when set and not empty, else an absolute
    // XDG_CONFIG_HOME, else HOME/.config; a relative file gives an empty path.
    const Row rows[] = {
        {"/x/pw", "/cfg", "/home/u", "/x/pw"},
        {nullptr, "/cfg", "/home/u", "/cfg/orvelanto/password"},
        {"", "/cfg", "/home/u", "/cfg/orvelanto/password"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/orvelanto/password"},
        {nullptr, "relative", "/home/u", "/home/u/.config/orvelanto/password"},
        {"relative/pw", "/cfg", "/home/u", ""},  // a relative file is no place: nothing is stored
    };
    auto set = [](const char* name, const char* value) {
        // Overwriting with 1 replaces the previous row's value, and nullptr unsets the variable.
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    };
    for (const Row& row : rows) {
        set("ORVELANTO_PASSWORD_FILE", row.file);
        set("XDG_CONFIG_HOME", row.xdg);
        set("HOME", row.home);
        // for_user reads the environment when it is called, after all three variables are set for
        // this row.
        EXPECT_EQ(PasswordStore::for_user().path(), row.expected);
    }
}

}  // namespace
