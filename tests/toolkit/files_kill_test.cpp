// The program killed while it writes the panorama's temporary file: the file it was writing stays behind
// under its temporary name, but the next start takes it away with the rest of the temporary folder, so
// killed starts do not pile up files on drive C:. The kill comes at a fixed point of the write (the
// preloaded stop_at_write library stops the program there), not after some time.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/xharness/xharness.h"

namespace {

namespace fs = std::filesystem;
using namespace xharness;

constexpr const char* title = "Orvelanto Ekran Koruyucusu";

// The process is stopped (by a signal), not running or gone.
bool is_stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T';
}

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
        const bool stopped = wait_until([&] { return is_stopped(killed.pid()) || !killed.running(); }, 120000);
        ASSERT_TRUE(stopped && is_stopped(killed.pid())) << "the write never began\n" << killed.output();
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

}  // namespace
