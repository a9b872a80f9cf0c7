// The twips factors that Main leaves, in every mode, on screens whose twips per pixel is a fraction (where
// rounding and cutting off differ, and a half goes to the even neighbour) and a whole number, and the
// preview picture's size that follows from them. The platform reads the DPI once per process, so each
// case runs the start-up in a probe process of its own (shell_probe.cpp) on a server with that Xft.dpi.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/xharness/xharness.h"

namespace {

struct Screen {
    int dpi;
    int factor;  // 1440 / dpi rounded, a half to the even neighbour
    // The preview picture for the probe's 200 x 150 client pixels: the client size times the factor in
    // twips, then back to pixels at 1440 / dpi twips a pixel.
    const char* picture;
};

const Screen screens[] = {
    {115, 13, "2600x1950 twips, 208x156 pixels"},  // 12.52: 13, where cutting off gives 12
    {144, 10, "2000x1500 twips, 200x150 pixels"},  // whole: the picture matches the client area
    {192, 8, "1600x1200 twips, 213x160 pixels"},   // 7.5 goes up to 8
    {320, 4, "800x600 twips, 178x133 pixels"},     // 4.5 goes down to 4
};

struct Mode {
    std::vector<std::string> args;
    const char* opened;
    const char* before;  // what the probe prints while Main runs
};

const Mode modes[] = {
    {{"/S"}, "nothing", ""},  // a saver window exists: the single-instance test stops the start
    {{"/C"}, "settings", ""},
    {{"/P", "HOST"}, "preview", ""},
    {{"/A", "5678"}, "nothing", "password dialog, owner 5678\n"},
    {{"/X"}, "nothing", ""},
};

TEST(TwipFactors, MainSetsThemRoundedInEveryModeAndThePreviewFollows) {
    for (const Screen& screen : screens) {
        xharness::Xvfb server(640, 480);
        server.set_xft_dpi(screen.dpi);
        for (const Mode& mode : modes) {
            SCOPED_TRACE("Xft.dpi " + std::to_string(screen.dpi) + ", " + mode.args[0]);
            std::vector<std::string> argv{xharness::build_dir() + "/tests/shell_probe"};
            argv.insert(argv.end(), mode.args.begin(), mode.args.end());
            xharness::Child probe(argv, {{"DISPLAY", server.display_name()}});
            int status = -1;
            ASSERT_TRUE(probe.wait_exit(30000, &status)) << probe.output();
            EXPECT_EQ(status, 0) << probe.output();
            const std::string factor = std::to_string(screen.factor);
            std::string expected = std::string(mode.before) + "twips " + factor + " " + factor + "\nopened " +
                                   mode.opened + "\n";
            if (std::string(mode.opened) == "preview")
                expected += std::string("picture ") + screen.picture + ", in the host\n";
            EXPECT_EQ(probe.output(), expected);
        }
    }
}

}  // namespace
