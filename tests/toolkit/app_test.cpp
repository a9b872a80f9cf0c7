// The application and screen objects, the command line, message boxes, the end of the program.
#include "tests/toolkit/forms_fixture.h"

#include <unistd.h>

#include <algorithm>

namespace forms_test {
namespace {

// ---- Application, command line, message box ----------------------------------------------------------

TEST(Application, CommandLineFolderAndName) {
    char prog[] = "/opt/x/orvelanto";
    char a1[] = "/P";
    char a2[] = "1234";
    char* argv[] = {prog, a1, a2};
    set_command_line(3, argv);
    EXPECT_EQ(Command(), "/P 1234");
    set_command_line(1, argv);
    EXPECT_EQ(Command(), "");

    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string path = self;
    EXPECT_EQ(App.Path(), path.substr(0, path.rfind('/')));
    EXPECT_EQ(App.EXEName(), "toolkit_forms_test");
    EXPECT_EQ(App.Title, "Orvelanto");
}

struct BoxCall {
    std::string text, caption;
    win32::UINT type = 0;
};
BoxCall g_box;
int fake_message_box(HWND, const char* text, const char* caption, win32::UINT type) {
    g_box = {text, caption, type};
    return win32::IDOK;
}

TEST(Application, MsgBoxTitleDefaultsToTheApplicationTitle) {
    platform::ScopedOverride fake(&platform::Backend::MessageBoxA, &fake_message_box);
    struct Case {
        const char* title;
        int buttons;
        const char* caption;
    };
    for (const Case& c : {Case{"", 16, "Orvelanto"}, Case{"Fatal Error In Orvelanto", 0, "Fatal Error In Orvelanto"}}) {
        EXPECT_EQ(MsgBox("text", c.buttons, c.title), 1);
        EXPECT_EQ(g_box.text, "text");
        EXPECT_EQ(g_box.caption, c.caption);
        EXPECT_EQ(g_box.type, static_cast<win32::UINT>(c.buttons));
    }
}

// ---- In a process of its own ------------------------------------------------------------------------

std::string probe_path() { return xharness::build_dir() + "/tests/forms_probe"; }

struct ProbeRun {
    int status = -1;
    std::string output;
};

ProbeRun run_probe(const std::string& mode, const std::string& display) {
    xharness::Child child({probe_path(), mode}, {{"DISPLAY", display}});
    ProbeRun run;
    EXPECT_TRUE(child.wait_exit(30000, &run.status)) << mode;
    run.output = child.output();
    return run;
}

TEST(Screen, TwipsFollowTheDisplayDpi) {
    struct Case {
        int dpi;  // Xft.dpi in the server's resources; 0: not set
        const char* expect;
    };
    // A 3000 x 1500 twip form: 200 x 100 pixels at 15 twips a pixel, 250 x 125 at 12, 300 x 150 at 10.
    const Case cases[] = {
        {0, "tppx=15 tppy=15 width=9600 height=7200 client=200x100 scale=3000x1500"},
        {96, "tppx=15 tppy=15 width=9600 height=7200 client=200x100 scale=3000x1500"},
        {120, "tppx=12 tppy=12 width=7680 height=5760 client=250x125 scale=3000x1500"},
        {144, "tppx=10 tppy=10 width=6400 height=4800 client=300x150 scale=3000x1500"},
    };
    for (const Case& c : cases) {
        xharness::Xvfb server(640, 480);
        if (c.dpi != 0) server.set_xft_dpi(c.dpi);
        const ProbeRun run = run_probe("screen", server.display_name());
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, std::string("load\n") + c.expect + "\nunload\nterminate\n") << "dpi " << c.dpi;
    }
}

TEST(Ending, AnErrorReachingAnEventEndsTheProcessWithOneLine) {
    const ProbeRun run = run_probe("error-in-load", xvfb().display_name());
    EXPECT_EQ(run.status, 1);
    // "load" from the handler, then exactly one line about the error; nothing after it ran.
    ASSERT_EQ(run.output.rfind("load\n", 0), 0u) << run.output;
    const std::string rest = run.output.substr(5);
    EXPECT_FALSE(rest.empty());
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << rest;
    EXPECT_EQ(rest.find("after show"), std::string::npos);
}

TEST(Ending, EndStopsAtOnceWithoutFurtherEvents) {
    const ProbeRun run = run_probe("end-in-timer", xvfb().display_name());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "load\ntick 1\n");
}

// A box that ends the program says its text on standard error first, as one line: each line break (CR LF,
// LF or CR) becomes a blank. The box itself keeps the text as it was.
TEST(Ending, AFatalBoxSaysItsTextAsOneLineOnStandardErrorBeforeTheBox) {
    const ProbeRun run = run_probe("fatal-box", xvfb().display_name());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "orvelanto: Orvelanto: Line one Line two three four\n"
              "box Orvelanto|Line one\r\nLine two\nthree\rfour|16\n");
}

// The title may come from the environment: on standard error its control characters are escaped, so it
// cannot clear or rewrite the terminal; the box shows it as it is.
TEST(Ending, AFatalBoxEscapesControlCharactersOnStandardError) {
    const ProbeRun run = run_probe("fatal-box-title", xvfb().display_name());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "orvelanto: Ti\\x1b[2Jtle: text\nbox Ti\x1b[2Jtle|text|16\n");
}

TEST(Ending, TheLoopEndsWithTheLastFormOrAtOnceWithoutOne) {
    ProbeRun run = run_probe("last-unload", xvfb().display_name());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "load\nunload\nterminate\nloop returned 0\n");
    run = run_probe("nothing", xvfb().display_name());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "loop returned 0\n");
}

}  // namespace
}  // namespace forms_test
