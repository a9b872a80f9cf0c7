// Starts without a display to reach: DISPLAY unset, empty, or naming a server that is not there. Every
// switch that opens something says in one line which display it tried and ends with status 1, having
// written nothing; a switch that opens nothing ends as it always does.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/xharness/xharness.h"

namespace {

namespace fs = std::filesystem;

constexpr int generous_ms = 30000;

// A display number no server on this machine uses: neither its lock file nor its socket exists.
std::string absent_display() {
    for (int n = 4000; n < 5000; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X" + number + "-lock") && !fs::exists("/tmp/.X11-unix/X" + number)) return ":" + number;
    }
    return ":4999";
}

struct Situation {
    const char* name;
    std::vector<std::string> env_prefix;  // how the program is started
    std::string said;                     // the display as the line names it
};

TEST(NoDisplay, EveryModeNamesTheDisplayItTriedAndEndsWithStatusOne) {
    const orv_test::TempDrive drive_c;
    const fs::path tmp = drive_c.base;  // $HOME and the password file's folder, beside the drive
    const fs::path& drive = drive_c.root;

    const std::string absent = absent_display();
    const Situation displays[] = {
        {"unset", {"env", "-u", "DISPLAY"}, "\"\" (DISPLAY is not set)"},
        {"empty", {"env", "DISPLAY="}, "\"\" (DISPLAY is empty)"},
        {"no such server", {"env", "DISPLAY=" + absent}, "\"" + absent + "\""},
        // A name that would clear the terminal is shown escaped.
        {"control characters in its name", {"env", "DISPLAY=\x1b[2J:9"}, "\"\\x1b[2J:9\""},
    };
    struct Mode {
        std::vector<std::string> args;
        bool opens_something;
    };
    const Mode modes[] = {
        {{"/S"}, true},
        {{}, true},
        {{"/s", "extra"}, true},
        {{"/C"}, true},
        {{"/c:1234"}, true},
        {{"/P", "1234"}, true},
        {{"/A", "1234"}, true},
        {{"/A"}, true},
        // An unknown switch opens nothing, so it needs no display either.
        {{"/X"}, false},
        {{"-s"}, false},
    };
    for (const Situation& display : displays) {
        for (const Mode& mode : modes) {
            std::string shown;
            for (const std::string& a : mode.args) shown += " " + a;
            SCOPED_TRACE(std::string("DISPLAY ") + display.name + ", switch" + (shown.empty() ? " (none)" : shown));
            std::vector<std::string> argv = display.env_prefix;
            argv.insert(argv.end(), {"HOME=" + tmp.string(), "ORVELANTO_DRIVE_C=" + drive.string(),
                                     "ORVELANTO_PASSWORD_FILE=" + (tmp / "password").string(), ORVELANTO_BINARY});
            argv.insert(argv.end(), mode.args.begin(), mode.args.end());
            xharness::Child program(argv);
            int status = -1;
            ASSERT_TRUE(program.wait_exit(generous_ms, &status)) << program.output();
            if (mode.opens_something) {
                EXPECT_EQ(status, 1);
                EXPECT_EQ(program.output(), "orvelanto: cannot open display " + display.said + "\n");
            } else {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(program.output(), "");
            }
            EXPECT_TRUE(fs::is_empty(drive)) << "drive C: was written";
            EXPECT_FALSE(fs::exists(tmp / "password"));
        }
    }
}

}  // namespace
