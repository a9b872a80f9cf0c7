// File statements on a private drive C:: the temporary-folder sequence of the texture load, leftover and
// hostile folders, symbolic links, an unusable drive, file numbers and the file copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "tests/support/temp_folder.h"
#include "toolkit/errors.h"
#include "toolkit/files.h"
#include "toolkit/files_internal.h"
#include "toolkit/picture.h"

namespace fs = std::filesystem;
using namespace toolkit;
using orv_test::read_file;
using orv_test::write_file;

namespace {

const std::string folder = "C:\\Sembrid";
const std::string file = "C:\\Sembrid\\pano.com";

// The error number a statement raises, or 0 when it raises none.
int error_of(const std::function<void()>& statement) {
    try {
        statement();
    } catch (const Error& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
        return e.number();
    }
    return 0;
}

std::uint32_t le32(const std::uint8_t* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t{at[3]} << 24);
}

// A 4 x 2 picture: its rows need no padding, so, as with the panoramas, the file ends one byte before
// the load's buffer does.
Picture small_picture() {
    std::vector<std::uint8_t> bgr(4 * 2 * 3);
    for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<std::uint8_t>(i + 1);
    return Picture::from_pixels(4, 2, bgr);
}

// What the texture load gets out of the temporary file, each statement abandoned when it raises.
struct LoadOutcome {
    std::array<std::uint8_t, 54> headers{};
    std::vector<std::uint8_t> pixels;  // pixel bytes + 1, as the load sizes its buffer
    std::size_t pixels_read = 0;
    std::vector<int> errors;  // the number each statement raised, 0 for none
};

LoadOutcome texture_load(const Picture& picture) {
    LoadOutcome out;
    const int n = FreeFile();
    auto step = [&](const std::function<void()>& statement) { out.errors.push_back(error_of(statement)); };
    step([&] { Kill(file); });
    step([&] { RmDir(folder); });
    step([&] { MkDir(folder); });
    step([&] { SavePicture(picture, file); });
    step([&] { OpenForBinaryRead(n, file); });
    step([&] { Get(n, 1, out.headers.data(), 14); });
    step([&] { Get(n, 15, out.headers.data() + 14, 40); });
    out.pixels.assign(std::size_t{le32(&out.headers[18])} * le32(&out.headers[22]) * 3 + 1, 0);
    step([&] { out.pixels_read = Get(n, 0, out.pixels.data(), out.pixels.size()); });
    step([&] { Close(n); });
    step([&] { Kill(file); });
    step([&] { RmDir(folder); });
    return out;
}

class Files : public ::testing::Test {
protected:
    orv_test::TempDrive drive;
    fs::path sembrid() const { return drive.root / "Sembrid"; }
    fs::path pano() const { return sembrid() / "pano.com"; }
};

TEST_F(Files, ProgramPathsMapBelowDriveC) {
    struct Case {
        std::string path;
        std::string host;
    };
    const std::string root = drive.root.string();
    for (const Case& c : std::vector<Case>{
             {"C:\\Sembrid\\x.com", root + "/Sembrid/x.com"},
             {"c:/Sembrid/x.com", root + "/Sembrid/x.com"},
             {"C:\\a\\.\\b\\\\c", root + "/a/b/c"},
             {"/usr/lib\\saver.scr", "/usr/lib/saver.scr"},
         })
        EXPECT_EQ(host_path(c.path), c.host) << c.path;
    EXPECT_EQ(error_of([] { host_path("C:\\Sembrid\\..\\..\\etc"); }), ERR_PATH_ACCESS);
    EXPECT_EQ(error_of([] { host_path("D:\\x.com"); }), ERR_PATH_NOT_FOUND);
}

// The ordinary start: nothing left over, the file is written, read back and removed with its folder.
TEST_F(Files, TextureLoadSequenceLeavesNothingBehind) {
    LoadOutcome load = texture_load(small_picture());
    // Kill and RmDir find nothing to remove; every other statement succeeds.
    EXPECT_EQ(load.errors, (std::vector<int>{ERR_PATH_NOT_FOUND, ERR_PATH_NOT_FOUND, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(load.headers[0], 'B');
    EXPECT_EQ(load.headers[1], 'M');
    EXPECT_EQ(le32(&load.headers[2]), 54u + 24u);
    EXPECT_EQ(le32(&load.headers[18]), 4u);
    EXPECT_EQ(le32(&load.headers[22]), 2u);
    EXPECT_EQ(load.headers[28], 24);
    // 25 bytes asked, the 24 there read, the last byte of the buffer left 0.
    EXPECT_EQ(load.pixels_read, 24u);
    std::vector<std::uint8_t> expected = bmp_bytes(small_picture());
    expected.push_back(0);
    EXPECT_TRUE(std::equal(load.pixels.begin(), load.pixels.end(), expected.begin() + 54, expected.end()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(sembrid())));
}

TEST_F(Files, FolderAndFileArePrivate) {
    MkDir(folder);
    SavePicture(small_picture(), file);
    EXPECT_EQ(fs::status(sembrid()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(pano()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Only the file itself is left in the folder: no temporary name.
    EXPECT_EQ(std::distance(fs::directory_iterator(sembrid()), fs::directory_iterator()), 1);
}

TEST_F(Files, GetReadsByOneBasedPositionAndFillsWhatItCan) {
    fs::create_directory(sembrid());
    write_file(pano(), "0123456789");
    const int n = FreeFile();
    OpenForBinaryRead(n, file);
    std::array<char, 4> buf{};
    EXPECT_EQ(Get(n, 1, buf.data(), 4), 4u);
    EXPECT_EQ(std::string(buf.data(), 4), "0123");
    EXPECT_EQ(Get(n, 0, buf.data(), 4), 4u);  // 0: on from where the last read ended
    EXPECT_EQ(std::string(buf.data(), 4), "4567");
    buf.fill('#');
    EXPECT_EQ(Get(n, 0, buf.data(), 4), 2u);  // past the end: what is there, the rest untouched
    EXPECT_EQ(std::string(buf.data(), 4), "89##");
    EXPECT_EQ(Get(n, 0, buf.data(), 4), 0u);
    EXPECT_EQ(Get(n, 1000, buf.data(), 4), 0u);
    EXPECT_EQ(std::string(buf.data(), 4), "89##");
    EXPECT_EQ(Get(n, 9, buf.data(), 1), 1u);
    EXPECT_EQ(buf[0], '8');
    EXPECT_EQ(error_of([&] { Get(n, -1, buf.data(), 1); }), 63);
    Close(n);
    EXPECT_EQ(error_of([&] { Get(n, 1, buf.data(), 1); }), ERR_BAD_FILE_NUMBER);
}

TEST_F(Files, FileNumbers) {
    fs::create_directory(sembrid());
    write_file(pano(), "x");
    EXPECT_EQ(FreeFile(), 1);
    OpenForBinaryRead(1, file);
    OpenForBinaryRead(2, file);
    EXPECT_EQ(FreeFile(), 3);
    EXPECT_EQ(error_of([] { OpenForBinaryRead(2, file); }), ERR_FILE_ALREADY_OPEN);
    Close(1);
    EXPECT_EQ(FreeFile(), 1);
    EXPECT_EQ(error_of([] { Close(1); }), 0);  // closing what is not open is no error
    EXPECT_EQ(error_of([] { Close(600); }), 0);
    EXPECT_EQ(error_of([] { OpenForBinaryRead(0, file); }), ERR_BAD_FILE_NUMBER);
    EXPECT_EQ(error_of([] { OpenForBinaryRead(512, file); }), ERR_BAD_FILE_NUMBER);
    for (int n = 1; n <= 511; ++n)
        if (n != 2) OpenForBinaryRead(n, file);
    EXPECT_EQ(error_of([] { FreeFile(); }), 67);
    for (int n = 1; n <= 511; ++n) Close(n);
    EXPECT_EQ(FreeFile(), 1);
}

// Each statement on an entry of the wrong kind, or on none, raises its error and changes nothing.
TEST_F(Files, StatementsOnTheWrongEntry) {
    fs::create_directories(sembrid() / "full");
    write_file(sembrid() / "full" / "f", "f");
    write_file(pano(), "p");
    ASSERT_EQ(::mkfifo((sembrid() / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::function<void()> statement;
        int error;
    };
    const std::vector<Case> cases = {
        {"Kill a missing file", [] { Kill("C:\\Sembrid\\none"); }, ERR_FILE_NOT_FOUND},
        {"Kill in a missing folder", [] { Kill("C:\\none\\x"); }, ERR_PATH_NOT_FOUND},
        {"Kill a folder", [] { Kill("C:\\Sembrid\\full"); }, ERR_PATH_ACCESS},
        {"MkDir an existing folder", [] { MkDir("C:\\Sembrid\\full"); }, ERR_PATH_ACCESS},
        {"MkDir over a file", [] { MkDir(file); }, ERR_PATH_ACCESS},
        {"MkDir in a missing folder", [] { MkDir("C:\\none\\x"); }, ERR_PATH_NOT_FOUND},
        {"MkDir of the drive", [] { MkDir("C:\\"); }, ERR_PATH_ACCESS},
        {"RmDir a folder with a file", [] { RmDir("C:\\Sembrid\\full"); }, ERR_PATH_ACCESS},
        {"RmDir a file", [] { RmDir(file); }, ERR_PATH_ACCESS},
        {"RmDir a missing folder", [] { RmDir("C:\\none"); }, ERR_PATH_NOT_FOUND},
        {"Open a missing file", [] { OpenForBinaryRead(7, "C:\\Sembrid\\none"); }, ERR_FILE_NOT_FOUND},
        {"Open a folder", [] { OpenForBinaryRead(7, "C:\\Sembrid\\full"); }, ERR_PATH_ACCESS},
        {"Open a FIFO", [] { OpenForBinaryRead(7, "C:\\Sembrid\\fifo"); }, ERR_PATH_ACCESS},
        {"Open through a file", [] { OpenForBinaryRead(7, "C:\\Sembrid\\pano.com\\x"); }, ERR_PATH_NOT_FOUND},
        {"Save over a folder", [] { SavePicture(small_picture(), "C:\\Sembrid\\full"); }, ERR_PATH_ACCESS},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.statement), c.error) << c.what;
    EXPECT_EQ(read_file(sembrid() / "full" / "f"), "f");
    EXPECT_EQ(read_file(pano()), "p");
    EXPECT_EQ(FreeFile(), 1);  // no failed open kept its number
    EXPECT_EQ(std::distance(fs::directory_iterator(sembrid()), fs::directory_iterator()), 3);
}

// A folder left over with another file in it: it cannot be removed or made again, so the existing one is
// used, and the other file stays.
TEST_F(Files, LeftoverFolderWithAnotherFileIsUsedAndKept) {
    fs::create_directory(sembrid());
    write_file(sembrid() / "notes.txt", "mine");
    LoadOutcome load = texture_load(small_picture());
    EXPECT_EQ(load.errors, (std::vector<int>{ERR_FILE_NOT_FOUND, ERR_PATH_ACCESS, ERR_PATH_ACCESS, 0, 0, 0, 0, 0, 0, 0,
                                             ERR_PATH_ACCESS}));
    EXPECT_EQ(load.pixels_read, 24u);
    EXPECT_EQ(read_file(sembrid() / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(pano()));
}

// A leftover temporary file alone is removed with its folder and made anew.
TEST_F(Files, LeftoverFileIsReplaced) {
    fs::create_directory(sembrid());
    write_file(pano(), "old");
    LoadOutcome load = texture_load(small_picture());
    EXPECT_EQ(load.errors, std::vector<int>(11, 0));
    EXPECT_EQ(load.pixels_read, 24u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(sembrid())));
}

// A save that was killed halfway leaves its file under the temporary name alone: the next load's removal
// of the leftover takes it too, so the folder goes and nothing piles up.
TEST_F(Files, LeftoverOfAKilledSaveIsRemoved) {
    fs::create_directory(sembrid());
    write_file(sembrid() / ".pano.com.k1LLed42", std::string(100, 'x'));
    LoadOutcome load = texture_load(small_picture());
    EXPECT_EQ(load.errors, (std::vector<int>{ERR_FILE_NOT_FOUND, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(load.pixels_read, 24u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(sembrid())));
}

// Kill takes the save's own temporary files of that file along: names of exactly that pattern, regular
// files of this user with no other name, that no live save holds. Anything else stays, and no link is
// followed.
TEST_F(Files, KillRemovesOnlyTheSavesOwnLeftovers) {
    fs::create_directory(sembrid());
    write_file(drive.outside / "target", "theirs");
    write_file(drive.outside / "hard", "hard");
    struct Entry {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool removed;
    };
    const auto plain = [](const fs::path& p) { write_file(p, "left over"); };
    const std::vector<Entry> entries = {
        {".pano.com.AbCd1234", plain, true},
        {".pano.com.zzzzzzzz", [](const fs::path& p) { write_file(p, ""); }, true},
        {".pano.com.AbCd123", plain, false},
        {".pano.com.AbCd12345", plain, false},
        {".pano.com.AbCd-234", plain, false},
        {"pano.com.AbCd1234", plain, false},
        {".pano.com.", plain, false},
        {".other.com.AbCd1234", plain, false},
        {".pano.co.AbCd1234", plain, false},
        {".pano.com.Link1234", [&](const fs::path& p) { fs::create_symlink(drive.outside / "target", p); }, false},
        {".pano.com.Dang1234", [&](const fs::path& p) { fs::create_symlink(drive.outside / "absent", p); }, false},
        {".pano.com.Fold1234", [](const fs::path& p) { fs::create_directory(p); }, false},
        {".pano.com.Fifo1234", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, false},
        {".pano.com.Hard1234", [&](const fs::path& p) { fs::create_hard_link(drive.outside / "hard", p); }, false},
        {".pano.com.Else1234",
         [](const fs::path& p) {
             write_file(p, "another user's");
             if (::geteuid() == 0 && ::chown(p.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
         },
         ::geteuid() != 0},
    };
    for (const Entry& e : entries) e.make(sembrid() / e.name);
    // A save still being written: its temporary file is no leftover.
    detail::ReplacingFile live(detail::locate(file));
    live.write_at(0, "live", 4);

    EXPECT_EQ(error_of([] { Kill(file); }), ERR_FILE_NOT_FOUND) << "the file itself was not there";
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(fs::symlink_status(sembrid() / e.name)), !e.removed) << e.name;
    EXPECT_EQ(read_file(drive.outside / "target"), "theirs");
    EXPECT_EQ(read_file(drive.outside / "hard"), "hard");
    EXPECT_FALSE(fs::exists(fs::symlink_status(drive.outside / "absent")));

    live.commit(0600, false);
    EXPECT_EQ(read_file(pano()), "live");
    Kill(file);
    EXPECT_FALSE(fs::exists(fs::symlink_status(pano())));
}

// "Sembrid" is a link to a folder elsewhere: nothing is written, read or removed through it.
TEST_F(Files, LinkAtTheFolderIsNeverFollowed) {
    write_file(drive.outside / "pano.com", "theirs");
    fs::create_directory_symlink(drive.outside, sembrid());
    EXPECT_EQ(error_of([] { Kill(file); }), ERR_PATH_ACCESS);
    EXPECT_EQ(error_of([] { RmDir(folder); }), ERR_PATH_ACCESS);
    EXPECT_EQ(error_of([] { MkDir(folder); }), ERR_PATH_ACCESS);
    EXPECT_EQ(error_of([] { SavePicture(small_picture(), file); }), ERR_PATH_ACCESS);
    EXPECT_EQ(error_of([] { OpenForBinaryRead(1, file); }), ERR_PATH_ACCESS);
    EXPECT_EQ(error_of([] { MkDir("C:\\Sembrid\\sub"); }), ERR_PATH_ACCESS);
    EXPECT_EQ(error_of([] { FileCopy(file, "C:\\copy"); }), ERR_PATH_ACCESS);
    EXPECT_EQ(error_of([&] { FileCopy((drive.outside / "pano.com").string(), "C:\\Sembrid\\copy"); }), ERR_PATH_ACCESS);
    EXPECT_EQ(read_file(drive.outside / "pano.com"), "theirs");
    EXPECT_EQ(std::distance(fs::directory_iterator(drive.outside), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(drive.root / "copy"));

    // Kill of the link removes the link alone; the folder can then be made for real.
    Kill(folder);
    EXPECT_FALSE(fs::exists(fs::symlink_status(sembrid())));
    EXPECT_EQ(read_file(drive.outside / "pano.com"), "theirs");
    MkDir(folder);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(sembrid())));
}

// A link at the file's name: never read or written through; Kill and the save replace the link itself.
TEST_F(Files, LinkAtTheFileNameIsNeverFollowed) {
    fs::create_directory(sembrid());
    write_file(drive.outside / "target", "theirs");
    fs::create_symlink(drive.outside / "target", pano());
    EXPECT_EQ(error_of([] { OpenForBinaryRead(1, file); }), ERR_PATH_ACCESS);
    EXPECT_EQ(error_of([] { FileCopy(file, "C:\\copy"); }), ERR_PATH_ACCESS);
    Kill(file);
    EXPECT_FALSE(fs::exists(fs::symlink_status(pano())));
    EXPECT_EQ(read_file(drive.outside / "target"), "theirs");

    fs::create_symlink(drive.outside / "target", pano());
    SavePicture(small_picture(), file);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pano())));
    EXPECT_EQ(read_file(drive.outside / "target"), "theirs");

    // A dangling link: the save does not create the file it points at.
    fs::remove(pano());
    fs::create_symlink(drive.outside / "absent", pano());
    SavePicture(small_picture(), file);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pano())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(drive.outside / "absent")));
}

// Drive C:'s folder is swapped for another one at its path right after it was checked: the statement
// still works in the folder that was checked, never in the one now at the path.
fs::path swap_from, swap_to;
decltype(platform::Backend::GetDriveRootA) real_drive_root = nullptr;
win32::BOOL drive_root_then_swap(char letter, std::string* path, int* folder) {
    const win32::BOOL ok = real_drive_root(letter, path, folder);
    if (!swap_from.empty()) {
        fs::rename(swap_from, swap_to);
        fs::create_directory(swap_from);
        fs::permissions(swap_from, fs::perms::owner_all, fs::perm_options::replace);
        swap_from.clear();
    }
    return ok;
}

TEST_F(Files, TheCheckedDriveFolderIsTheOneUsed) {
    platform::ScopedOverride hook(&platform::Backend::GetDriveRootA, drive_root_then_swap);
    real_drive_root = hook.original();
    const fs::path checked = drive.base / "checked";
    write_file(drive.outside / "source", "s");
    struct Case {
        const char* what;
        std::function<void()> statement;
        fs::path made;  // below drive C:
    };
    const std::vector<Case> cases = {
        {"MkDir", [] { MkDir(folder); }, "Sembrid"},
        {"SavePicture", [] { SavePicture(small_picture(), "C:\\pano.com"); }, "pano.com"},
        {"FileCopy", [&] { FileCopy((drive.outside / "source").string(), "C:\\copy.com"); }, "copy.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        swap_from = drive.root;
        swap_to = checked;
        EXPECT_EQ(error_of(c.statement), 0);
        EXPECT_TRUE(fs::exists(fs::symlink_status(checked / c.made)));
        EXPECT_TRUE(fs::is_empty(drive.root)) << "written into the folder swapped in";
        std::error_code ec;
        fs::remove_all(drive.root, ec);
        fs::rename(checked, drive.root, ec);
    }
}

// Drive C: has no usable folder (its parent is a regular file): every statement raises, none crashes,
// and the load reads nothing.
TEST_F(Files, NoDriveFolder) {
    write_file(drive.base / "file", "");
    drive.use_root(drive.base / "file" / "c");
    LoadOutcome load = texture_load(small_picture());
    EXPECT_EQ(load.errors,
              (std::vector<int>{ERR_PATH_NOT_FOUND, ERR_PATH_NOT_FOUND, ERR_PATH_NOT_FOUND, ERR_PATH_NOT_FOUND,
                                ERR_PATH_NOT_FOUND, ERR_BAD_FILE_NUMBER, ERR_BAD_FILE_NUMBER, ERR_BAD_FILE_NUMBER, 0,
                                ERR_PATH_NOT_FOUND, ERR_PATH_NOT_FOUND}));
    EXPECT_EQ(load.headers, (std::array<std::uint8_t, 54>{}));
    EXPECT_EQ(load.pixels.size(), 1u);
    EXPECT_EQ(load.pixels_read, 0u);
}

// Drive C: without the right to write (needs a user whom permission bits stop; root is not).
TEST_F(Files, ReadOnlyDrive) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    fs::permissions(drive.root, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    LoadOutcome load = texture_load(small_picture());
    EXPECT_EQ(load.errors,
              (std::vector<int>{ERR_PATH_NOT_FOUND, ERR_PATH_NOT_FOUND, ERR_PERMISSION_DENIED, ERR_PATH_NOT_FOUND,
                                ERR_PATH_NOT_FOUND, ERR_BAD_FILE_NUMBER, ERR_BAD_FILE_NUMBER, ERR_BAD_FILE_NUMBER, 0,
                                ERR_PATH_NOT_FOUND, ERR_PATH_NOT_FOUND}));
    EXPECT_EQ(load.pixels_read, 0u);
    EXPECT_TRUE(fs::is_empty(drive.root));
}

TEST_F(Files, FileCopyReplacesTheTargetAndKeepsPermissions) {
    // The way the installer names them: a host folder, a backslash, the file name.
    const fs::path program = drive.outside / "saver.exe";
    const fs::path system = drive.base / "system";
    fs::create_directory(system);
    write_file(program, "program bytes");
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
    write_file(system / "saver.scr", "an older, longer copy of the program");
    FileCopy(drive.outside.string() + "\\saver.exe", system.string() + "\\saver.scr");
    EXPECT_EQ(read_file(system / "saver.scr"), "program bytes");
    EXPECT_EQ(fs::status(system / "saver.scr").permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(std::distance(fs::directory_iterator(system), fs::directory_iterator()), 1);

    // Below drive C: a link at the target's name is replaced, not written through.
    fs::create_symlink(drive.outside / "elsewhere", drive.root / "copy.scr");
    FileCopy(program.string(), "C:\\copy.scr");
    EXPECT_EQ(read_file(drive.root / "copy.scr"), "program bytes");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(drive.root / "copy.scr")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(drive.outside / "elsewhere")));
}

TEST_F(Files, FailedFileCopyLeavesTheTargetAsItWas) {
    write_file(drive.root / "target", "before");
    fs::create_directory(drive.root / "folder");
    write_file(drive.root / "folder" / "inside", "in");
    write_file(drive.root / "source", "after");
    struct Case {
        std::string source;
        std::string target;
        int error;
    };
    for (const Case& c : std::vector<Case>{
             {"C:\\missing", "C:\\target", ERR_FILE_NOT_FOUND},
             {"C:\\folder", "C:\\target", ERR_PATH_ACCESS},
             {"C:\\source", "C:\\folder", ERR_PATH_ACCESS},
             {"C:\\source", "C:\\none\\target", ERR_PATH_NOT_FOUND},
         })
        EXPECT_EQ(error_of([&] { FileCopy(c.source, c.target); }), c.error) << c.source << " -> " << c.target;
    EXPECT_EQ(read_file(drive.root / "target"), "before");
    EXPECT_EQ(read_file(drive.root / "folder" / "inside"), "in");
    // No temporary file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(drive.root), fs::directory_iterator()), 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(drive.root / "folder"), fs::directory_iterator()), 1);
}

}  // namespace
