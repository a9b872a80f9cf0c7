// The harness that every end-to-end test stands on: its own Xvfb, children, window search, grabs, PNGs,
// XTest input and the watch on a client's requests.
#include <gtest/gtest.h>
#include <png.h>

#include "tests/support/temp_folder.h"
#include "tools/xharness/xharness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace xharness;

// Gone, or a zombie waiting for whoever adopted it (not every container's init reaps promptly).
bool process_gone(pid_t pid) {
    // A missing stat file means the process is gone; an unreadable or empty first line counts the
    // same way.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state letter follows the last ')' and one blank, because the command name in parentheses
    // may itself hold ')' or blanks: in "123 (sh) Z 1", close_paren is 7 and line[9] is 'Z'.
    auto close_paren = line.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < line.size() && line[close_paren + 2] == 'Z';
}

// Owns one connection; d stays null when the display cannot be opened, so the destructor closes
// only a non-null one and tests assert it before use.
struct Conn {
    explicit Conn(const Xvfb& x) : d(open_display(x.display_name())) {}
    ~Conn() {
        if (d) XCloseDisplay(d);
    }
    Display* d;
};

Window make_window(Display* d, Window parent, int x, int y, int w, int h, unsigned long background) {
    return XCreateSimpleWindow(d, parent, x, y, w, h, 0, 0, background);
}

// Written as UTF8_STRING with format 8, so the length is counted in bytes; the multibyte title
// below depends on that.
void set_net_wm_name(Display* d, Window w, const std::string& title) {
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
}

// The pid is copied inside the scope so the server can still be checked after the destructor has
// run.
TEST(Xvfb, StartsPrivateServerOfAskedSizeAndStopsIt) {
    pid_t server;
    {
        Xvfb x(640, 480);
        server = x.pid();
        ASSERT_EQ(x.display_name()[0], ':');
        Conn c(x);
        ASSERT_NE(c.d, nullptr);
        EXPECT_EQ(DisplayWidth(c.d, DefaultScreen(c.d)), 640);
        EXPECT_EQ(DisplayHeight(c.d, DefaultScreen(c.d)), 480);
        EXPECT_EQ(DefaultDepth(c.d, DefaultScreen(c.d)), 24);

        // Two servers in one process get different displays.
        Xvfb y;
        EXPECT_NE(x.display_name(), y.display_name());
    }
    EXPECT_TRUE(process_gone(server)) << "Xvfb still running after its destructor";
}

// The fake script writes to stderr and exits 1; the harness must carry that text in its error
// instead of waiting for a display that never comes.
TEST(Xvfb, FailureToStartIsAClearErrorNotAHang) {
    // A fake Xvfb that complains and exits, found first on PATH.
    const orv_test::TempFolder folder("xharness-fake");
    const std::filesystem::path& dir = folder.path;
    {
        std::ofstream script(dir / "Xvfb");
        script << "#!/bin/sh\necho 'fatal: no screens found' >&2\nexit 1\n";
    }
    // Without execute permission the script could not be run as Xvfb.
    std::filesystem::permissions(dir / "Xvfb", std::filesystem::perms::owner_all);
    // getenv gives null when PATH is unset, so an empty string stands in before the folder is
    // prepended.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    orv_test::ScopedEnv path("PATH", dir.string() + ":" + old_path);
    std::string message;
    try {
        Xvfb x;
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    // PATH now names only the folder, emptied on the next line, so no real Xvfb can be found and
    // start must fail with the "cannot run" error. If neither start throws, message and missing
    // stay empty and the find checks fail.
    path.set(dir.string());
    std::filesystem::remove(dir / "Xvfb");
    std::string missing;
    try {
        Xvfb x;
    } catch (const std::runtime_error& e) {
        missing = e.what();
    }

    EXPECT_NE(message.find("Xvfb did not start"), std::string::npos) << message;
    EXPECT_NE(message.find("fatal: no screens found"), std::string::npos) << message;
    EXPECT_NE(missing.find("cannot run 'Xvfb'"), std::string::npos) << missing;
}

TEST(Windows, FoundByTitleMappedOrNotAndInsideFrames) {
    Xvfb x;
    Conn c(x);
    Display* d = c.d;
    Window root = DefaultRootWindow(d);

    Window plain = make_window(d, root, 10, 10, 50, 50, 0);
    XStoreName(d, plain, "Plain title");
    Window utf8 = make_window(d, root, 10, 10, 50, 50, 0);
    set_net_wm_name(d, utf8, "Orvelanto Ekran Koruyucusu — ğüşiöç");
    XStoreName(d, utf8, "fallback");

    // A window manager's frame: the titled client is a child of it and carries WM_STATE.
    Window frame = make_window(d, root, 100, 100, 60, 60, 0);
    Window client = make_window(d, frame, 5, 20, 50, 30, 0);
    XStoreName(d, client, "Framed client");
    // WM_STATE holds two 32-bit items, the state and an icon window; Xlib takes format-32 data as
    // an array of long.
    long state[2] = {NormalState, 0};
    Atom wm_state = XInternAtom(d, "WM_STATE", False);
    XChangeProperty(d, client, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
    // Sync so the second connection sees every window and property.
    XSync(d, False);

    Conn other(x);  // another client looks, as a second process would
    EXPECT_EQ(find_window_by_title(other.d, "Plain title"), plain);
    EXPECT_EQ(find_window_by_title(other.d, "Orvelanto Ekran Koruyucusu — ğüşiöç"), utf8);
    EXPECT_EQ(find_window_by_title(other.d, "fallback"), 0u) << "_NET_WM_NAME wins over WM_NAME";
    EXPECT_EQ(find_window_by_title(other.d, "Framed client"), client);
    EXPECT_EQ(find_window_by_title(other.d, "Plain"), 0u) << "titles must be equal, not a prefix";
    EXPECT_EQ(window_title(other.d, plain), "Plain title");
    // The frame, not the client inside it, is the top-level window.
    auto all = top_level_windows(other.d);
    EXPECT_NE(std::find(all.begin(), all.end(), frame), all.end());

    EXPECT_FALSE(is_viewable(other.d, plain));
    XMapWindow(d, plain);
    XSync(d, False);
    // Mapping is only asked of the server, so the test polls until the window is viewable from the
    // other connection.
    EXPECT_TRUE(wait_until([&] { return is_viewable(other.d, plain); }, 20000));
    EXPECT_EQ(find_window_by_title(other.d, "Plain title"), plain);

    XDestroyWindow(d, plain);
    XSync(d, False);
    EXPECT_FALSE(is_viewable(other.d, plain)) << "a vanished window is not viewable, and no X error kills us";
    EXPECT_EQ(window_title(other.d, plain), "");
    EXPECT_EQ(find_window_by_title(other.d, "Plain title"), 0u);
}

TEST(Pixels, GrabsFilledWindowAndRootWithoutXErrors) {
    Xvfb x(320, 240);
    Conn c(x);
    Display* d = c.d;
    Window root = DefaultRootWindow(d);
    Window w = make_window(d, root, 40, 30, 100, 60, 0x3366CC);
    // The child covers x and y 10 to 29 of its parent, which is why (29,29) is orange and (30,29)
    // is blue again.
    Window inner = make_window(d, w, 10, 10, 20, 20, 0xFF8000);
    XMapWindow(d, inner);
    // The child is mapped but its parent is not, so nothing is viewable yet.
    EXPECT_TRUE(grab(d, w, 0, 0, 10, 10).empty()) << "an unmapped window has no pixels to grab";
    XMapWindow(d, w);
    XSync(d, False);
    ASSERT_TRUE(wait_until([&] { return is_viewable(d, w); }));

    Image whole = grab_window(d, w);
    ASSERT_EQ(whole.width, 100);
    ASSERT_EQ(whole.height, 60);
    EXPECT_EQ(whole.at(0, 0), 0x3366CCu);
    EXPECT_EQ(whole.at(99, 59), 0x3366CCu);
    EXPECT_EQ(whole.at(10, 10), 0xFF8000u);
    EXPECT_EQ(whole.at(29, 29), 0xFF8000u);
    EXPECT_EQ(whole.at(30, 29), 0x3366CCu);
    EXPECT_THROW(whole.at(100, 0), std::out_of_range);

    // The same rectangle read from the root at the window's offset (40,30) must give identical
    // pixels.
    Image from_root = grab(d, root, 40, 30, 100, 60);
    EXPECT_EQ(from_root.pixels, whole.pixels);
    // 90 + 20 passes the window's width of 100, so the grab gives an empty image instead of a
    // partial one.
    EXPECT_TRUE(grab(d, w, 90, 0, 20, 10).empty()) << "a rectangle reaching outside the window";
    EXPECT_TRUE(grab(d, 0x7FFFFF, 0, 0, 1, 1).empty()) << "a bad window id";
}

// Reads a PNG back through libpng, which checks the chunks' CRCs and the compressed data; save_png writes
// 8-bit RGB without alpha, so anything else is reported too.
Image read_png(const std::string& path, std::string* problem) {
    Image image;
    // The simplified libpng API needs version set and the rest zeroed before begin_read.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // The comma expression stores the message and returns the still empty image.
    if (!png_image_begin_read_from_file(&png, path.c_str())) return *problem = png.message, image;
    if (png.format != PNG_FORMAT_RGB) {
        png_image_free(&png);
        return *problem = "not 8-bit RGB but format " + std::to_string(png.format), image;
    }
    // PNG_IMAGE_SIZE uses the format checked above, so three bytes per pixel.
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    // A row stride of 0 tells libpng the rows are packed one after another.
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return *problem = png.message, image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // Packs each R, G, B triple into 0xRRGGBB; the bound i + 2 < size keeps a trailing partial
    // triple out.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        image.pixels.push_back(static_cast<std::uint32_t>(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return image;
}

TEST(Png, RoundTripsImagesOfSeveralSizes) {
    struct Case {
        int width, height;
    } cases[] = {{1, 1}, {3, 2}, {1, 40}, {200, 150}};  // the last's scattered pixels fill several IDAT chunks
    for (auto [width, height] : cases) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Image image;
        image.width = width;
        image.height = height;
        for (int i = 0; i < width * height; ++i)
            image.pixels.push_back((static_cast<std::uint32_t>(i) * 2654435761u) & 0xFFFFFF);
        std::string path = artifact_path("harness-roundtrip-" + std::to_string(width) + ".png");
        ASSERT_TRUE(save_png(image, path));
        std::string problem;
        Image back = read_png(path, &problem);
        EXPECT_EQ(problem, "");
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.height, height);
        EXPECT_EQ(back.pixels, image.pixels);
        std::filesystem::remove(path);
    }
    // save_png refuses an empty image, one with fewer pixels than width times height (2x2 needs 4,
    // given 1) and a path in a folder that does not exist.
    EXPECT_FALSE(save_png(Image{}, artifact_path("harness-empty.png")));
    EXPECT_FALSE(save_png(Image{2, 2, {0}}, artifact_path("harness-short.png"))) << "fewer pixels than its size";
    Image one{1, 1, {0}};
    EXPECT_FALSE(save_png(one, "/nonexistent-folder/x.png"));
}

TEST(Child, ExitCodesSignalsOutputAndEnvironment) {
    // The extra pairs are added to the environment; output holds stdout and stderr together, in
    // the order written.
    Child ok({"sh", "-c", "echo out; echo err >&2; echo \"$XH_A-$XH_B\"; exit 7"}, {{"XH_A", "one"}, {"XH_B", "two"}});
    int status = -1;
    ASSERT_TRUE(ok.wait_exit(20000, &status));
    EXPECT_EQ(status, 7);
    EXPECT_FALSE(ok.running());
    EXPECT_EQ(ok.output(), "out\nerr\none-two\n");
    status = -1;
    // A second wait after the exit returns at once with the stored status.
    EXPECT_TRUE(ok.wait_exit(0, &status)) << "asking again gives the same answer";
    EXPECT_EQ(status, 7);

    // setenv replaces an inherited value rather than adding a second one.
    {
        const orv_test::ScopedEnv inherited("XH_INHERITED", "old");
        // Each grep -c counts lines: one with the new value and one XH_INHERITED line in all shows
        // the old entry was replaced, not kept beside it.
        Child env({"sh", "-c", "env | grep -c '^XH_INHERITED=new$'; env | grep -c '^XH_INHERITED='"},
                  {{"XH_INHERITED", "new"}});
        ASSERT_TRUE(env.wait_exit(20000));
        EXPECT_EQ(env.output(), "1\n1\n");
    }

    Child sleeper({"sleep", "100"});
    EXPECT_TRUE(sleeper.running());
    EXPECT_FALSE(sleeper.wait_exit(50));
    sleeper.kill(SIGTERM);
    ASSERT_TRUE(sleeper.wait_exit(20000, &status));
    // A child ended by a signal reports 128 plus its number, as shells do.
    EXPECT_EQ(status, 128 + SIGTERM);

    // A program that cannot be run, or an empty argument list, throws at construction instead of
    // showing up later as an exit status.
    EXPECT_THROW(Child({"/nonexistent/program"}), std::runtime_error);
    EXPECT_THROW(Child(std::vector<std::string>{}), std::runtime_error);
}

TEST(Child, DestructorKillsTheWholeGroup) {
    pid_t shell;
    std::string grandchild;
    {
        // The shell starts sleep in the background, prints its pid ($!) and waits; the test waits
        // for the newline so the whole pid has arrived.
        Child c({"sh", "-c", "sleep 100 & echo $!; wait"});
        shell = c.pid();
        ASSERT_TRUE(wait_until([&] { return c.output().find('\n') != std::string::npos; }));
        grandchild = c.output();
    }
    EXPECT_TRUE(process_gone(shell));
    pid_t g = static_cast<pid_t>(std::stol(grandchild));
    // The grandchild is not ours to reap; it goes to init, which reaps it soon after the kill.
    EXPECT_TRUE(wait_until([&] { return process_gone(g); }));
}

TEST(Input, XTestKeysButtonsAndPointerReachAWindow) {
    Xvfb x(400, 300);
    Conn c(x);
    Display* d = c.d;
    Window w = make_window(d, DefaultRootWindow(d), 0, 0, 400, 300, 0);
    XSelectInput(d, w, KeyPressMask | ButtonPressMask | PointerMotionMask);
    XMapWindow(d, w);
    XSync(d, False);
    ASSERT_TRUE(wait_until([&] { return is_viewable(d, w); }));
    // Focus makes the keys go to this window.
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);

    Conn driver(x);  // input comes from another connection, as a test drives the program under test
    ASSERT_TRUE(key_tap(driver.d, XK_F10, XK_Control_L));
    // Button 5 is the wheel step checked as got_wheel below.
    button_click(driver.d, 5);
    move_pointer(driver.d, 123, 45);

    bool got_key = false, got_control = false, got_wheel = false, got_motion = false;
    // Drains every pending event on each poll; F10 counts only after Control_L was seen and with
    // ControlMask in its state, showing the modifier was held around the key.
    ASSERT_TRUE(wait_until([&] {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress) {
                KeySym sym = XLookupKeysym(&e.xkey, 0);
                if (sym == XK_Control_L) got_control = true;
                if (sym == XK_F10) got_key = got_control && (e.xkey.state & ControlMask);
            }
            if (e.type == ButtonPress && e.xbutton.button == 5) got_wheel = true;
            if (e.type == MotionNotify && e.xmotion.x_root == 123 && e.xmotion.y_root == 45) got_motion = true;
        }
        return got_key && got_wheel && got_motion;
    })) << "key "
        << got_key << " wheel " << got_wheel << " motion " << got_motion;

    EXPECT_FALSE(key_tap(driver.d, 0x1234567)) << "a keysym the keymap lacks";
}

// The watch reports the watched client's requests and the test's pointer moves in the server's order, and
// nothing of other clients.
TEST(RequestWatch, PlacesTheClientsRequestsAndTheMovesInTheServersOrder) {
    Xvfb x(400, 300);
    Conn client(x), other(x);
    const Window w = make_window(client.d, DefaultRootWindow(client.d), 0, 0, 50, 50, 0);
    // The window must exist on the server before the watch is made for it.
    XSync(client.d, False);
    RequestWatch watch(x.display_name(), w, {X_QueryPointer});
    // Returns the pointer's root x, which shows which move the server had made when it answered.
    const auto query = [](Display* d) {
        Window root, child;
        int rx, ry, wx, wy;
        unsigned mask;
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return rx;
    };

    // Places grow in the server's order and 0 means none, so a move must give a nonzero place.
    const RequestWatch::Place first_move = watch.move_pointer(100, 100);
    ASSERT_NE(first_move, 0u);
    EXPECT_EQ(watch.seen(X_QueryPointer, 0), 0u) << "the client has asked nothing yet";

    EXPECT_EQ(query(client.d), 100);
    const RequestWatch::Place asked = watch.wait_for(X_QueryPointer, first_move);
    EXPECT_GT(asked, first_move);

    // Another client's question is not the watched client's.
    query(other.d);
    const RequestWatch::Place second_move = watch.move_pointer(200, 120);
    ASSERT_GT(second_move, asked);
    // Nothing after asked: the other client's question was not counted.
    EXPECT_EQ(watch.seen(X_QueryPointer, asked), 0u);

    // A question asked before a move lies before it; none comes after it unasked, and waiting for one ends.
    EXPECT_EQ(query(client.d), 200);
    const RequestWatch::Place third_move = watch.move_pointer(10, 10);
    // The question answered with 200 lies between the second and third moves.
    const RequestWatch::Place asked_again = watch.seen(X_QueryPointer, second_move);
    EXPECT_GT(asked_again, second_move);
    EXPECT_LT(asked_again, third_move);
    // With no question asked after the third move, waiting gives 0 once the timeout of 300 ends.
    EXPECT_EQ(watch.wait_for(X_QueryPointer, third_move, 300), 0u);
}

TEST(HeadlessRun, ScreenshotsTheCommandThenEndsItWithF10) {
    std::string shot = artifact_path("harness-headless-run.png");
    // A shot left by an earlier run could otherwise pass the checks below.
    std::filesystem::remove(shot);
    // The demo client fills the 320x200 screen with 33aa55; after one second the run saves a shot
    // and sends F10, which the client ends on with status 0.
    Child run({HEADLESS_RUN, "--seconds", "1", "--size", "320x200", "--screenshot", shot, "--", DEMO_CLIENT, "33aa55"});
    int status = -1;
    ASSERT_TRUE(run.wait_exit(60000, &status)) << run.output();
    EXPECT_EQ(status, 0) << run.output();
    EXPECT_NE(run.output().find("demo_client: F10"), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("saved to " + shot), std::string::npos) << run.output();
    std::string problem;
    Image image = read_png(shot, &problem);
    ASSERT_EQ(problem, "");
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(image.at(160, 100), 0x33AA55u);
    std::filesystem::remove(shot);
}

// Expected statuses: 1 when the command ignores F10 or cannot run, its own status when it ends
// early, 2 for bad usage.
TEST(HeadlessRun, ReportsCommandsThatIgnoreF10OrEndEarlyAndBadUsage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{HEADLESS_RUN, "--seconds", "0.5", "--", DEMO_CLIENT, "--ignore-f10"}, 1, "did not end within 3 s of F10"},
        {{HEADLESS_RUN, "--seconds", "30", "--", "sh", "-c", "exit 3"}, 3, "ended by itself"},
        {{HEADLESS_RUN, "--seconds", "1"}, 2, "no command"},
        {{HEADLESS_RUN, "--size", "wide", "--", "true"}, 2, "--size takes"},
        {{HEADLESS_RUN, "--seconds", "-1", "--", "true"}, 2, "--seconds takes"},
        {{HEADLESS_RUN, "--", "/nonexistent/program"}, 1, "cannot run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Child run(c.args);
        int status = -1;
        ASSERT_TRUE(run.wait_exit(60000, &status)) << run.output();
        EXPECT_EQ(status, c.status) << run.output();
        EXPECT_NE(run.output().find(c.says), std::string::npos) << run.output();
    }
}

// The folder must exist even before anything is written to it.
TEST(Paths, ArtifactFolderUnderBuildDir) {
    std::string path = artifact_path("harness-probe.txt");
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(build_dir()) / "test-artifacts");
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(path).parent_path()));
}

}  // namespace
