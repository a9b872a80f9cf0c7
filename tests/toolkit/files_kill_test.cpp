// The program killed while it writes the panorama's temporary file: the file it was writing stays behind
// under its temporary name, but the next start takes it away with the rest of the temporary folder, so
// killed starts do not pile up files on drive C:. Ended by a signal it can catch, or by the loss of its
// display, it takes away what it made itself. Two starts sharing the drive (two displays) take turns on
// it. Each stop comes at a fixed point of the write or the read-back (the preloaded stop_at_write library
// stops the program there), not after some time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/xharness/xharness.h"

namespace {

namespace fs = std::filesystem;
using namespace xharness;

constexpr const char* title = "Orvelanto Ekran Koruyucusu";

// Names in `folder` other than the temporary file's own.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    return names;
}

TEST(KilledStart, TheNextStartRemovesWhatItLeftAndLeavesNothing) {
    orv_test::TempDrive drive;
    const fs::path sembrid = drive.root / "Sembrid";
    Xvfb xvfb(800, 600);
    xvfb.make_default();
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The sanitizer runtime would refuse to start behind a preloaded library.
    const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";

    // Two starts killed halfway through the write, one after the other.
    for (int kill = 1; kill <= 2; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        Child killed({ORVELANTO_BINARY}, {{"ORVELANTO_DRIVE_C", drive.root.string()},
                                          {"LD_PRELOAD", STOP_AT_WRITE},
                                          {"ORV_STOP_AT_WRITE_TO", ".panorama.com."},
                                          {"ASAN_OPTIONS", asan_options}});
        const bool stopped = wait_until([&] { return killed.stopped() || !killed.running(); }, 120000);
        ASSERT_TRUE(stopped && killed.stopped()) << "the write never began\n" << killed.output();
        killed.kill(SIGKILL);
        int status = 0;
        ASSERT_TRUE(killed.wait_exit(20000, &status));
        EXPECT_EQ(status, 128 + SIGKILL);
        // The kill leaves the file it was writing, and only that one: the start killed before it left one
        // too, which this start removed.
        const std::vector<std::string> left = entries(sembrid);
        ASSERT_EQ(left.size(), 1u) << "leftovers pile up";
        EXPECT_EQ(left[0].rfind(".panorama.com.", 0), 0u) << left[0];
        EXPECT_GT(fs::file_size(sembrid / left[0]), 0u);
    }

    // A start that runs normally: once its window shows, the texture is loaded and the temporary folder is
    // gone, and nothing is left on the drive when it ends.
    Child program({ORVELANTO_BINARY}, {{"ORVELANTO_DRIVE_C", drive.root.string()}});
    Display* d = xvfb.display();
    ASSERT_TRUE(wait_until(
        [&] {
            const Window w = find_window_by_title(d, title);
            return w != 0 && is_viewable(d, w);
        },
        120000))
        << program.output();
    EXPECT_FALSE(fs::exists(fs::symlink_status(sembrid))) << "left in Sembrid: " << entries(sembrid).size();
    ASSERT_TRUE(key_tap(d, XK_F10));
    int status = -1;
    ASSERT_TRUE(program.wait_exit(20000, &status)) << "F10 did not end the program";
    EXPECT_EQ(status, 0) << program.output();
    EXPECT_TRUE(fs::is_empty(drive.root));
}

// ---- Ended from outside, and two starts on one drive ------------------------------------------------

std::string asan_options_for_preload() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
}

// `/S` on `display` with drive C: at `drive`, stopped by stop_at_write where `stop` says (name, value).
std::unique_ptr<Child> start_stopping(const Xvfb& xvfb, const fs::path& drive,
                                      std::pair<std::string, std::string> stop) {
    return std::make_unique<Child>(std::vector<std::string>{ORVELANTO_BINARY, "/S"},
                                   std::vector<std::pair<std::string, std::string>>{
                                       {"DISPLAY", xvfb.display_name()},
                                       {"ORVELANTO_DRIVE_C", drive.string()},
                                       {"LD_PRELOAD", STOP_AT_WRITE},
                                       std::move(stop),
                                       {"ASAN_OPTIONS", asan_options_for_preload()}});
}

const std::pair<std::string, std::string> at_write{"ORV_STOP_AT_WRITE_TO", ".panorama.com."};
const std::pair<std::string, std::string> at_read_back{"ORV_STOP_AT_READ_OF", "panorama.com"};
const std::pair<std::string, std::string> at_upload{"ORV_STOP_AT_UPLOAD", "1"};

// Everything on the drive, folders and what they hold.
std::vector<std::string> everything(const fs::path& drive) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(drive, ec))
        names.push_back(fs::relative(e.path(), drive).string());
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += n + " ";
    return out;
}

// The program's window on `d` shows the panorama, Mars's red ground and sky over most of it: not the
// white sphere of a texture that failed to load, nor a window not drawn yet.
bool shows_panorama(Display* d) {
    const Window w = find_window_by_title(d, title);
    if (w == 0 || !is_viewable(d, w)) return false;
    const Image image = grab_window(d, w);
    if (image.empty()) return false;
    std::size_t red = 0;
    for (std::uint32_t p : image.pixels) {
        const int r = (p >> 16) & 0xFF, b = p & 0xFF;
        red += r > 60 && r > b + 30;
    }
    return red > image.pixels.size() / 2;
}

// `pid` has the file at `path` open.
bool has_open(pid_t pid, const fs::path& path) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(e.path(), link_ec) == path) return true;
    }
    return false;
}

// `pid` holds the flock of the file at `path` (as /proc/locks lists it: "1: FLOCK ADVISORY WRITE <pid>
// <major>:<minor>:<inode> 0 EOF").
bool holds_lock(pid_t pid, const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, holder, device;
        fields >> number >> kind >> mode >> access >> holder >> device;
        const std::size_t colon = device.rfind(':');
        if (kind == "FLOCK" && holder == std::to_string(pid) && colon != std::string::npos &&
            device.substr(colon + 1) == std::to_string(st.st_ino))
            return true;
    }
    return false;
}

TEST(TwoStarts, TheSecondWaitsForTheFirstAndBothShowThePanorama) {
    // Where the first start is held. The second is held before its own read-back, so that what the first
    // does when it goes on would fall between the second's save and its read-back if they did not take
    // turns.
    const struct {
        const char* what;
        std::pair<std::string, std::string> first_stop;
    } cases[] = {
        {"the first has saved its file and is about to read it back", at_read_back},
        {"the first has read its file back and is about to upload it, then remove the file", at_upload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orv_test::TempDrive drive;
        const fs::path lock = drive.root / ".drive_c.lock";
        Xvfb local(640, 480);
        Xvfb remote(640, 480);
        const auto first = start_stopping(local, drive.root, c.first_stop);
        ASSERT_TRUE(wait_until([&] { return first->stopped() || !first->running(); }, 120000));
        ASSERT_TRUE(first->stopped()) << first->output();
        // The second, on the other display, comes as far as the drive's lock and waits there: it has the
        // lock file open while the first holds its lock.
        const auto second = start_stopping(remote, drive.root, at_read_back);
        const auto waits = [&] { return has_open(second->pid(), lock) && holds_lock(first->pid(), lock); };
        EXPECT_TRUE(wait_until([&] { return waits() || second->stopped() || !second->running(); }, 120000));
        EXPECT_TRUE(waits()) << "the second start does not wait for the first\n" << second->output();
        // The first ends its start-up (its panorama shows once the load is over), then the second goes on
        // from its read-back.
        first->kill(SIGCONT);
        EXPECT_TRUE(wait_until([&] { return shows_panorama(local.display()); }, 60000)) << first->output();
        ASSERT_TRUE(wait_until([&] { return second->stopped() || !second->running(); }, 120000));
        second->kill(SIGCONT);
        EXPECT_TRUE(wait_until([&] { return shows_panorama(remote.display()); }, 60000)) << second->output();
        for (auto [display, child] : {std::pair{&local, first.get()}, std::pair{&remote, second.get()}}) {
            ASSERT_TRUE(key_tap(display->display(), XK_F10));
            int status = -1;
            ASSERT_TRUE(child->wait_exit(20000, &status));
            EXPECT_EQ(status, 0) << child->output();
            EXPECT_EQ(child->output(), "");
        }
        EXPECT_TRUE(fs::is_empty(drive.root)) << joined(everything(drive.root));
    }
}

TEST(TwoStarts, ALockHeldByAStoppedStartIsGivenUpAfterAFewSecondsWithOneLine) {
    orv_test::TempDrive drive;
    const fs::path lock = drive.root / ".drive_c.lock";
    Xvfb local(640, 480);
    Xvfb remote(640, 480);
    const auto stuck = start_stopping(local, drive.root, at_read_back);
    ASSERT_TRUE(wait_until([&] { return stuck->stopped() || !stuck->running(); }, 120000));
    ASSERT_TRUE(stuck->stopped()) << stuck->output();
    // The stopped start never lets go: the second goes on as it would without the lock, and says so.
    Child second({ORVELANTO_BINARY, "/S"},
                 {{"DISPLAY", remote.display_name()}, {"ORVELANTO_DRIVE_C", drive.root.string()}});
    EXPECT_TRUE(wait_until([&] { return shows_panorama(remote.display()); }, 120000)) << second.output();
    EXPECT_EQ(second.output(), "orvelanto: the lock file " + lock.string() +
                                   " of drive C: has been held by another process for 5 s; going on without it\n");
    ASSERT_TRUE(key_tap(remote.display(), XK_F10));
    int status = -1;
    ASSERT_TRUE(second.wait_exit(20000, &status));
    EXPECT_EQ(status, 0) << second.output();
    stuck->kill(SIGKILL);
}

TEST(EndedStart, ASignalRemovesWhatTheStartMadeAndEndsItWithThatSignal) {
    const struct {
        int sig;
        std::pair<std::string, std::string> stop;
        const char* where;
    } cases[] = {
        {SIGTERM, at_write, "writing the temporary file"},     {SIGINT, at_write, "writing the temporary file"},
        {SIGHUP, at_write, "writing the temporary file"},      {SIGTERM, at_read_back, "about to read the file back"},
        {SIGINT, at_read_back, "about to read the file back"}, {SIGHUP, at_read_back, "about to read the file back"},
    };
    Xvfb xvfb(640, 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + ", " + c.where);
        orv_test::TempDrive drive;
        const auto program = start_stopping(xvfb, drive.root, c.stop);
        ASSERT_TRUE(wait_until([&] { return program->stopped() || !program->running(); }, 120000));
        ASSERT_TRUE(program->stopped()) << program->output();
        ASSERT_FALSE(fs::is_empty(drive.root / "Sembrid")) << "nothing made yet";
        // The signal waits while the process is stopped; it comes first when it goes on.
        program->kill(c.sig);
        program->kill(SIGCONT);
        int status = -1;
        ASSERT_TRUE(program->wait_exit(20000, &status));
        EXPECT_EQ(status, 128 + c.sig) << program->output();
        EXPECT_TRUE(fs::is_empty(drive.root)) << "left: " << joined(everything(drive.root));
    }
}

TEST(EndedStart, TheLostDisplayRemovesWhatTheStartMadeAndEndsItWithStatus1) {
    for (const auto& stop : {at_write, at_read_back}) {
        SCOPED_TRACE(stop.first);
        orv_test::TempDrive drive;
        Xvfb xvfb(640, 480);
        const auto program = start_stopping(xvfb, drive.root, stop);
        ASSERT_TRUE(wait_until([&] { return program->stopped() || !program->running(); }, 120000));
        ASSERT_TRUE(program->stopped()) << program->output();
        ASSERT_FALSE(fs::is_empty(drive.root / "Sembrid")) << "nothing made yet";
        ::kill(xvfb.pid(), SIGKILL);
        program->kill(SIGCONT);
        int status = -1;
        ASSERT_TRUE(program->wait_exit(20000, &status));
        EXPECT_EQ(status, 1) << program->output();
        EXPECT_NE(program->output().find("lost the connection to the X display"), std::string::npos)
            << program->output();
        EXPECT_TRUE(fs::is_empty(drive.root)) << "left: " << joined(everything(drive.root));
    }
}

}  // namespace
