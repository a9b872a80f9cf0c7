// The full-screen view stays above other programs' windows: a window that maps, is raised or is
// circulated above it while it runs is put back below it, with and without a window manager, and the view
// keeps running. xlogo stands for the other program; it never takes the focus, so the view has no reason
// to end.
#include <gtest/gtest.h>

#include "tests/support/stacking.h"
#include "tests/support/temp_folder.h"
#include "tools/xharness/xharness.h"

// After gtest: Xlib's macros (None, ...) clash with its names.
#include <X11/Xlib.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace xharness;

constexpr const char* saver_title = "Orvelanto Ekran Koruyucusu";
constexpr int generous_ms = 30000;
// Where the other program's window goes, and its colours: nothing the panorama shows.
constexpr int other_x = 100, other_y = 100, other_size = 300;
constexpr std::uint32_t other_background = 0xFF00FF, other_foreground = 0x00FF00;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

using orv_test::above;
using orv_test::root_child_of;

Image other_area(Display* d) { return grab(d, DefaultRootWindow(d), other_x, other_y, other_size, other_size); }

// The panorama: none of the other window's colours, and more than the one or two colours of a window
// that has not drawn yet.
bool shows_panorama(const Image& image) {
    if (image.empty()) return false;
    std::size_t foreign = 0;
    std::set<std::uint32_t> colours;
    for (std::uint32_t p : image.pixels) {
        foreign += (p & 0xFFFFFF) == other_background || (p & 0xFFFFFF) == other_foreground;
        if (colours.size() < 16) colours.insert(p & 0xFFFFFF);
    }
    return foreign == 0 && colours.size() >= 16;
}

// A window manager serves once it frames a window that asks to be mapped. The request is made again while
// waiting, as one made while it starts up may be dropped.
bool window_manager_serves(Display* d) {
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    const bool framed = wait_until([&] {
        XMapWindow(d, probe);
        XSync(d, False);
        return root_child_of(d, probe) != probe && is_viewable(d, probe);
    }, generous_ms);
    XDestroyWindow(d, probe);
    XSync(d, False);
    return framed;
}

// The other program's window once it is shown. It is known by its size: an override-redirect shell has
// no title.
Window other_window(Display* d) {
    for (Window w : top_level_windows(d)) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, w, &a) != 0 && a.width == other_size && a.height == other_size &&
            a.map_state == IsViewable) {
            return w;
        }
    }
    return 0;
}

enum class Push { Nothing, Raise, Circulate };

struct Case {
    const char* name;
    bool window_manager;
    bool override_redirect;  // the other window bypasses the window manager, as popups and tooltips do
    Push push;               // what the other program does once it has been put below
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Topmost : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        XSetErrorHandler(ignore_x_errors);
        fs::create_directory(tmp / "drive_c");
        fs::permissions(tmp / "drive_c", fs::perms::owner_all, fs::perm_options::replace);
        xvfb = std::make_unique<Xvfb>(1024, 768);
        d = xvfb->display();
    }
    void TearDown() override {
        if (HasFailure() && d != nullptr)
            save_png(grab_window(d, DefaultRootWindow(d)), artifact_path(std::string("topmost-") + GetParam().name + ".png"));
        children.clear();
        xvfb.reset();
    }
    Child& start(std::vector<std::string> args) {
        std::vector<std::pair<std::string, std::string>> env = {
            {"DISPLAY", xvfb->display_name()},
            {"ORVELANTO_DRIVE_C", (tmp / "drive_c").string()},
            {"HOME", tmp.string()},
            {"XDG_CONFIG_HOME", (tmp / "config").string()},
            {"XDG_CACHE_HOME", (tmp / "cache").string()},
        };
        children.push_back(std::make_unique<Child>(std::move(args), env));
        return *children.back();
    }
    // Reads every event the harness connection has been sent so far; counts the root's notices that the
    // view was restacked.
    int drain_restacks_of(Window view) {
        XSync(d, False);
        int restacks = 0;
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == ConfigureNotify && ev.xconfigure.event == DefaultRootWindow(d) && ev.xconfigure.window == view)
                ++restacks;
        }
        return restacks;
    }

    orv_test::TempFolder folder{"orv-topmost"};
    const fs::path tmp = folder.path;
    std::unique_ptr<Xvfb> xvfb;
    Display* d = nullptr;
    std::vector<std::unique_ptr<Child>> children;
};

TEST_P(Topmost, AnotherProgramsWindowDoesNotCoverTheView) {
    const Case& c = GetParam();
    // Every change of the root's children reaches this connection, to see whether the view goes on
    // restacking itself once it is on top (as it would in a fight with the window manager).
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);

    if (c.window_manager) {
        Child& wm = start({"openbox", "--sm-disable"});
        ASSERT_TRUE(window_manager_serves(d)) << wm.output();
    }

    Child& saver = start({ORVELANTO_BINARY, "/S"});
    Window view = 0;
    ASSERT_TRUE(wait_until([&] {
        view = find_window_by_title(d, saver_title);
        return view != 0 && is_viewable(d, view) && shows_panorama(other_area(d));
    }, generous_ms)) << saver.output();

    const std::string geometry = std::to_string(other_size) + "x" + std::to_string(other_size) + "+" +
                                 std::to_string(other_x) + "+" + std::to_string(other_y);
    std::vector<std::string> xlogo = {"xlogo", "-geometry", geometry, "-bg", "#FF00FF", "-fg", "#00FF00",
                                      "-xrm", "*input: false"};
    if (c.override_redirect) xlogo.insert(xlogo.end(), {"-xrm", "*overrideRedirect: true"});
    Child& other = start(xlogo);
    Window logo = 0;
    ASSERT_TRUE(wait_until([&] { return (logo = other_window(d)) != 0; }, generous_ms)) << other.output();

    const auto view_on_top = [&] { return above(d, view, logo) && shows_panorama(other_area(d)); };
    ASSERT_TRUE(wait_until(view_on_top, generous_ms)) << "the other window stays above the view after it maps";

    if (c.push != Push::Nothing) {
        if (c.push == Push::Raise)
            XRaiseWindow(d, logo);
        else
            XCirculateSubwindowsUp(d, DefaultRootWindow(d));
        XSync(d, False);
        ASSERT_TRUE(wait_until(view_on_top, generous_ms))
            << "the other window stays above the view after it is " << (c.push == Push::Raise ? "raised" : "circulated");
    }

    // The view goes on drawing new frames there, and restacks itself no more: nothing moved above it.
    drain_restacks_of(view);
    for (int frame = 0; frame < 2; ++frame) {
        const Image before = other_area(d);
        ASSERT_TRUE(wait_until([&] {
            const Image now = other_area(d);
            return shows_panorama(now) && now.pixels != before.pixels;
        }, generous_ms)) << "no new frame of the panorama where the other window is";
    }
    EXPECT_EQ(drain_restacks_of(view), 0) << "the view keeps restacking itself";
    EXPECT_TRUE(saver.running()) << saver.output();
    EXPECT_TRUE(other.running()) << other.output();
}

INSTANTIATE_TEST_SUITE_P(
    , Topmost,
    ::testing::Values(Case{"no_wm_maps", false, false, Push::Nothing},
                      Case{"no_wm_raised", false, false, Push::Raise},
                      Case{"no_wm_circulated", false, false, Push::Circulate},
                      Case{"openbox_managed_maps", true, false, Push::Nothing},
                      Case{"openbox_override_redirect_maps", true, true, Push::Nothing},
                      Case{"openbox_override_redirect_raised", true, true, Push::Raise}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
