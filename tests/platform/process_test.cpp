// The process around the platform: no display at all, and an X server that goes away.
#include "platform_fixture.h"

namespace platform_test {
namespace {

TEST(PlatformProcess, WithoutADisplayCallsFailAndNothingCrashes) {
    for (const char* display : {"", ":999"}) {
        SCOPED_TRACE(std::string("DISPLAY=") + display);
        xharness::Child child({xharness::build_dir() + "/platform-peer", "nodisplay"}, {{"DISPLAY", display}});
        int status = -1;
        ASSERT_TRUE(child.wait_exit(20000, &status));
        EXPECT_EQ(status, 0) << child.output();
        // No window, no search, no box; the logical DPI stays 96; WM_QUIT still ends the loop.
        EXPECT_EQ(child.output(), "create 0 find 0 iswindow 0 cursor 0 client 0 metrics 0 dpi 96 box 0 quit 0/1/3\n");
    }
}

TEST(PlatformProcess, LostServerEndsTheProgramWithOneLine) {
    auto server = std::make_unique<xharness::Xvfb>(320, 240);
    xharness::Child child({xharness::build_dir() + "/platform-peer", "loop"}, {{"DISPLAY", server->display_name()}});
    ASSERT_TRUE(xharness::wait_until([&] { return child.output().find("looping") != std::string::npos; }))
        << child.output();
    server.reset();
    int status = -1;
    ASSERT_TRUE(child.wait_exit(20000, &status));
    EXPECT_EQ(status, 1);
    const std::string out = child.output();
    const std::string after = out.substr(out.find('\n') + 1);
    EXPECT_NE(after.find("lost the connection to the X display"), std::string::npos) << out;
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << out;
}

}  // namespace
}  // namespace platform_test
