// The full-screen view among other programs' windows, with and without a window manager. Ordinary windows
// that map, are raised or are circulated above it are put back below it, and the view keeps running (xlogo
// stands for the other program; it never takes the focus, so the view has no reason to end). A window that
// is on top in X terms stays above it, and one that raises itself whenever it is covered (as screen lockers
// and on-screen displays do) is left above it after a couple of restacks instead of fought.
#include <gtest/gtest.h>

#include "tests/support/stacking.h"
#include "tests/support/temp_folder.h"
#include "tools/xharness/xharness.h"

// After gtest: Xlib's macros (None, ...) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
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
    const bool framed = wait_until(
        [&] {
            XMapWindow(d, probe);
            XSync(d, False);
            return root_child_of(d, probe) != probe && is_viewable(d, probe);
        },
        generous_ms);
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
    Push push;  // what the other program does once it has been put below
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A private Xvfb, the programs started on it, and this connection, which sees the root's changes.
class Desktop : public ::testing::Test {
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
            save_png(grab_window(d, DefaultRootWindow(d)), artifact_path("topmost-" + case_name() + ".png"));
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
    // Starts openbox when asked, then the full-screen view, and waits until the view shows the panorama;
    // every change of the root's children reaches this connection from then on (restacks among them).
    Child& start_view(bool window_manager, Window& view) {
        XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
        if (window_manager) {
            Child& wm = start({"openbox", "--sm-disable"});
            EXPECT_TRUE(window_manager_serves(d)) << wm.output();
            if (HasFailure()) return wm;
        }
        Child& saver = start({ORVELANTO_BINARY, "/S"});
        EXPECT_TRUE(wait_until(
            [&] {
                view = find_window_by_title(d, saver_title);
                return view != 0 && is_viewable(d, view) && shows_panorama(other_area(d));
            },
            generous_ms))
            << saver.output();
        return saver;
    }
    // Reads every event the harness connection has been sent so far; counts the root's notices that the
    // view was restacked.
    int drain_restacks_of(Window view) {
        XSync(d, False);
        int restacks = 0;
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == ConfigureNotify && ev.xconfigure.event == DefaultRootWindow(d) &&
                ev.xconfigure.window == view)
                ++restacks;
        }
        return restacks;
    }

    virtual std::string case_name() const = 0;

    orv_test::TempFolder folder{"orv-topmost"};
    const fs::path tmp = folder.path;
    std::unique_ptr<Xvfb> xvfb;
    Display* d = nullptr;
    std::vector<std::unique_ptr<Child>> children;
};

class Topmost : public Desktop, public ::testing::WithParamInterface<Case> {
protected:
    std::string case_name() const override { return GetParam().name; }
};

TEST_P(Topmost, AnotherProgramsWindowDoesNotCoverTheView) {
    const Case& c = GetParam();
    // The root's notices show whether the view goes on restacking itself once it is on top (as it would in
    // a fight with the window manager).
    Window view = 0;
    Child& saver = start_view(c.window_manager, view);
    if (HasFailure()) return;

    const std::string geometry = std::to_string(other_size) + "x" + std::to_string(other_size) + "+" +
                                 std::to_string(other_x) + "+" + std::to_string(other_y);
    Child& other = start({"xlogo", "-geometry", geometry, "-bg", "#FF00FF", "-fg", "#00FF00", "-xrm", "*input: false"});
    Window logo = 0;
    ASSERT_TRUE(wait_until([&] { return (logo = other_window(d)) != 0; }, generous_ms)) << other.output();

    const auto view_on_top = [&] { return above(d, view, logo) && shows_panorama(other_area(d)); };
    ASSERT_TRUE(wait_until(view_on_top, generous_ms)) << "the other window stays above the view after it maps";

    if (c.push != Push::Nothing) {
        if (c.push == Push::Raise) XRaiseWindow(d, logo);
        else XCirculateSubwindowsUp(d, DefaultRootWindow(d));
        XSync(d, False);
        ASSERT_TRUE(wait_until(view_on_top, generous_ms)) << "the other window stays above the view after it is "
                                                          << (c.push == Push::Raise ? "raised" : "circulated");
    }

    // The view goes on drawing new frames there, and restacks itself no more: nothing moved above it.
    drain_restacks_of(view);
    for (int frame = 0; frame < 2; ++frame) {
        const Image before = other_area(d);
        ASSERT_TRUE(wait_until(
            [&] {
                const Image now = other_area(d);
                return shows_panorama(now) && now.pixels != before.pixels;
            },
            generous_ms))
            << "no new frame of the panorama where the other window is";
    }
    EXPECT_EQ(drain_restacks_of(view), 0) << "the view keeps restacking itself";
    EXPECT_TRUE(saver.running()) << saver.output();
    EXPECT_TRUE(other.running()) << other.output();
}

INSTANTIATE_TEST_SUITE_P(, Topmost,
                         ::testing::Values(Case{"no_wm_maps", false, Push::Nothing},
                                           Case{"no_wm_raised", false, Push::Raise},
                                           Case{"no_wm_circulated", false, Push::Circulate},
                                           Case{"openbox_managed_maps", true, Push::Nothing}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A window manager gives such a window no focus, so the view has no reason to end.
void never_focused(Display* display, Window window) {
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(display, window, &hints);
}

// Another program's window on its own connection: override-redirect, as a screen locker or an on-screen
// display makes it, or an ordinary window; one that raises itself raises itself once for every
// VisibilityNotify it is sent.
enum class Kind { OverrideRedirect, Ordinary };

class OtherClient {
public:
    OtherClient(const std::string& display_name, Kind kind) : c_(open_display(display_name)) {
        if (c_ == nullptr) return;
        XSetWindowAttributes attrs{};
        attrs.override_redirect = kind == Kind::OverrideRedirect ? True : False;
        attrs.background_pixel = other_background;
        attrs.event_mask = VisibilityChangeMask;
        window_ = XCreateWindow(c_, DefaultRootWindow(c_), other_x, other_y, other_size, other_size, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
        never_focused(c_, window_);
        XMapWindow(c_, window_);
        XSync(c_, False);
    }
    ~OtherClient() {
        if (c_ != nullptr) XCloseDisplay(c_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return c_ != nullptr; }
    Window window() const { return window_; }
    // Reads every event the server has sent so far, and when it raises itself raises the window once for
    // each VisibilityNotify. Counts the notices, and those that said the window was covered.
    struct Seen {
        int notices = 0;
        int covered = 0;
    };
    Seen answer(bool raises_itself) {
        XSync(c_, False);
        Seen seen;
        while (XPending(c_) > 0) {
            XEvent ev;
            XNextEvent(c_, &ev);
            if (ev.type != VisibilityNotify) continue;
            ++seen.notices;
            seen.covered += ev.xvisibility.state != VisibilityUnobscured;
            if (raises_itself) XRaiseWindow(c_, window_);
        }
        XSync(c_, False);
        return seen;
    }

private:
    Display* c_;
    Window window_ = 0;
};

struct PeerCase {
    const char* name;
    bool window_manager;
    Kind kind;
    bool raises_itself;
    int most_restacks;  // times the view may go back above it
};

void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.name; }

class TopmostPeer : public Desktop, public ::testing::WithParamInterface<PeerCase> {
protected:
    std::string case_name() const override { return GetParam().name; }
    void TearDown() override {
        watch.reset();  // before the server goes
        Desktop::TearDown();
    }

    // Every event the server sent the saver before this call has been handled, and what the saver did
    // about them has reached the server: the saver reads the pointer (QueryPointer) once for each move
    // over its view, in the step after the one that read the move's event, and it reads its events in the
    // order the server sent them. Each move waits for its read, so no earlier move is still unread; a read
    // that sent the pointer back to the middle (WarpPointer, the first time) made a move of its own, whose
    // read is awaited too.
    bool saver_caught_up() {
        const auto moved = watch->move_pointer(pointer_x + (++moves % 2), pointer_y);
        if (moved == 0) return false;
        auto read = watch->wait_for(X_QueryPointer, moved);
        if (read != 0 && watch->seen(X_WarpPointer, moved) != 0) read = watch->wait_for(X_QueryPointer, read);
        return read != 0;
    }
    // Rounds of "the saver catches up, then the other client answers what it was sent" until a round in
    // which the other client was sent nothing: then neither has anything left to answer. Returns the times
    // the other window was covered (so it raised itself back when it does), -1 when the two never settle.
    int settle(OtherClient& other, bool raises_itself) {
        int covered = 0;
        for (int round = 0; round < 12; ++round) {
            if (!saver_caught_up()) return -1;
            const OtherClient::Seen seen = other.answer(raises_itself);
            if (seen.notices == 0) return covered;
            covered += seen.covered;
        }
        return -1;
    }

    // Where the test moves the pointer: over the view, away from the other windows.
    static constexpr int pointer_x = 800, pointer_y = 600;
    std::unique_ptr<RequestWatch> watch;
    int moves = 0;
};

TEST_P(TopmostPeer, AWindowThatPutsItselfAboveTheViewIsLeftThereAndOrdinaryWindowsAreStillCovered) {
    const PeerCase& c = GetParam();
    Window view = 0;
    Child& saver = start_view(c.window_manager, view);
    if (HasFailure()) return;
    watch = std::make_unique<RequestWatch>(xvfb->display_name(), view, std::vector<int>{X_QueryPointer, X_WarpPointer});
    // The view's own start-up is over before anything is counted: its activation, which also raises it,
    // may come after its first frame.
    ASSERT_TRUE(saver_caught_up()) << saver.output();
    drain_restacks_of(view);

    // It maps over the view (under a window manager, once the window manager has shown it) and answers
    // what it is sent until nothing more comes: a handful of raises at most, and the view went back
    // above it no more than the case allows.
    OtherClient other(xvfb->display_name(), c.kind);
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(wait_until([&] { return is_viewable(d, other.window()); }, generous_ms));
    const int covered = settle(other, c.raises_itself);
    EXPECT_GE(covered, 0) << "the view and the other window go on raising over each other";
    EXPECT_LE(covered, c.most_restacks) << "the view covered the other window so often";
    const int restacks = drain_restacks_of(view);
    EXPECT_LE(restacks, c.most_restacks) << "the view went back above the other window so often";
    EXPECT_TRUE(above(d, other.window(), view)) << "the other window did not stay above the view";

    // An ordinary window mapped now still goes below the view, once; the other window, when it raises
    // itself, ends above both.
    const Window ordinary = XCreateSimpleWindow(d, DefaultRootWindow(d), 500, 100, 200, 200, 0, 0, other_foreground);
    never_focused(d, ordinary);
    XMapWindow(d, ordinary);
    XSync(d, False);
    ASSERT_TRUE(wait_until([&] { return above(d, view, ordinary); }, generous_ms))
        << "the ordinary window covers the view";
    const int covered_after = settle(other, c.raises_itself);
    EXPECT_GE(covered_after, 0) << "the view and the other window go on raising over each other";
    EXPECT_LE(covered_after, 1) << "the view covered the other window so often";
    EXPECT_LE(drain_restacks_of(view), 2) << "the view restacked itself so often over the ordinary window";
    EXPECT_TRUE(above(d, view, ordinary));
    if (c.raises_itself) {
        EXPECT_TRUE(above(d, other.window(), view));
    }
    EXPECT_TRUE(saver.running()) << saver.output();
}

INSTANTIATE_TEST_SUITE_P(
    , TopmostPeer,
    ::testing::Values(PeerCase{"no_wm_override_redirect_raises_itself", false, Kind::OverrideRedirect, true, 0},
                      PeerCase{"openbox_override_redirect_raises_itself", true, Kind::OverrideRedirect, true, 0},
                      PeerCase{"no_wm_override_redirect_maps", false, Kind::OverrideRedirect, false, 0},
                      PeerCase{"openbox_override_redirect_maps", true, Kind::OverrideRedirect, false, 0},
                      PeerCase{"no_wm_ordinary_raises_itself", false, Kind::Ordinary, true, 2}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

}  // namespace
