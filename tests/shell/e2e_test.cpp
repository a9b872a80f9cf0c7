// The real program and the stand-in host in a private X server: what each switch opens, what it keeps
// from opening, and how each mode ends.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "platform/password_store.h"
#include "tests/support/keyboard.h"
#include "tests/support/temp_folder.h"
#include "toolkit/picture.h"
#include "tools/xharness/xharness.h"

namespace {

namespace fs = std::filesystem;
using namespace xharness;

const std::string saver_title = "Orvelanto Ekran Koruyucusu";
constexpr int area_width = 200, area_height = 150;  // saver-host's preview area
constexpr int generous_ms = 20000;

using orv_test::read_file;

std::vector<Window> children_of(Display* d, Window w) {
    std::vector<Window> out;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n) != 0) {
        out.assign(kids, kids + n);
        if (kids) XFree(kids);
    }
    return out;
}

std::vector<Window> titled(Display* d, const std::string& title, bool viewable_only) {
    std::vector<Window> out;
    for (Window w : top_level_windows(d))
        if (window_title(d, w) == title && (!viewable_only || is_viewable(d, w))) out.push_back(w);
    return out;
}

bool any_viewable_window(Display* d) {
    for (Window w : children_of(d, DefaultRootWindow(d)))
        if (is_viewable(d, w)) return true;
    return false;
}

// The close box: the window manager's delete request.
void request_close(Display* d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
}

void type_text(Display* d, const std::string& text) {
    for (char c : text) ASSERT_TRUE(key_tap(d, XStringToKeysym(std::string(1, c).c_str()))) << c;
}

// A window's 32-bit property of any type (atoms too); empty when it has none.
std::vector<long> long_property(Display* d, Window w, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1L << 20, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* values = reinterpret_cast<const long*>(data);
        out.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return out;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry geometry(Display* d, Window w) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) == 0) return {};
    return {a.x, a.y, a.width, a.height};
}

// What the settings window shows, pixel by pixel (0x00RRGGBB), at the given size.
std::vector<std::uint32_t> settings_view(int width, int height) {
    const toolkit::Picture help = toolkit::Picture::from_jpeg(assets::find("help_picture"));
    constexpr int frame_width = 649;  // the picture control's 9735 twips
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height, 0xFFFFFFu);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < std::min(width, frame_width); ++x) {
            std::uint32_t& p = out[static_cast<std::size_t>(y) * width + x];
            if (x == 0 || y == 0 || x == frame_width - 1 || y == height - 1) {
                p = 0;
            } else if (x - 1 < help.width() && y - 1 < help.height()) {
                const std::uint8_t* bgr =
                    &help.pixels()[(static_cast<std::size_t>(y - 1) * help.width() + (x - 1)) * 3];
                p = (std::uint32_t{bgr[2]} << 16) | (std::uint32_t{bgr[1]} << 8) | bgr[0];
            }
        }
    }
    return out;
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb = std::make_unique<Xvfb>(1024, 768);
        xvfb->make_default();
        d = xvfb->display();
    }
    void TearDown() override { children.clear(); }

    Child& saver(std::vector<std::string> args) {
        args.insert(args.begin(), build_dir() + "/orvelanto");
        children.push_back(std::make_unique<Child>(args, env));
        return *children.back();
    }
    Child& host(std::vector<std::string> args) {
        args.insert(args.begin(), {build_dir() + "/saver-host", "--print-ids"});
        children.push_back(std::make_unique<Child>(args, env));
        return *children.back();
    }
    // The ids saver-host prints once the saver runs.
    std::map<std::string, unsigned long> ids(Child& h) {
        std::map<std::string, unsigned long> out;
        EXPECT_TRUE(wait_until([&] { return h.output().find("saver_pid=") != std::string::npos; }, generous_ms))
            << h.output();
        std::istringstream lines(h.output());
        for (std::string line; std::getline(lines, line);) {
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos) out[line.substr(0, eq)] = std::stoul(line.substr(eq + 1));
        }
        return out;
    }
    Window picture_in(Window area) {
        Window found = 0;
        wait_until(
            [&] {
                const std::vector<Window> kids = children_of(d, area);
                found = kids.size() == 1 && is_viewable(d, kids[0]) ? kids[0] : 0;
                return found != 0;
            },
            generous_ms);
        return found;
    }
    void expect_exit(Child& c, int status) {
        int got = -1;
        ASSERT_TRUE(c.wait_exit(generous_ms, &got)) << c.output();
        EXPECT_EQ(got, status) << c.output();
    }

    orv_test::TempFolder folder{"orv-shell"};
    const fs::path tmp = folder.path;
    const fs::path password_file = tmp / "config" / "password";
    const std::vector<std::pair<std::string, std::string>> env{{"ORVELANTO_DRIVE_C", (tmp / "drive_c").string()},
                                                               {"ORVELANTO_PASSWORD_FILE", password_file.string()}};
    std::unique_ptr<Xvfb> xvfb;
    Display* d = nullptr;
    std::vector<std::unique_ptr<Child>> children;
};

TEST_F(Shell, FullScreenStartsOnlyWhileNoSaverWindowExists) {
    Child& first = saver({"/S"});
    ASSERT_TRUE(wait_until([&] { return titled(d, saver_title, true).size() == 1; }, generous_ms)) << first.output();
    const std::vector<std::vector<std::string>> again = {{"/S"}, {}, {"/s", "1234"}};
    for (const auto& args : again) {
        SCOPED_TRACE(args.empty() ? std::string("(empty)") : args[0]);
        expect_exit(saver(args), 0);
        EXPECT_EQ(titled(d, saver_title, false).size(), 1u);
    }
    EXPECT_TRUE(first.running());
}

TEST_F(Shell, FullScreenDoesNotStartBesideSettingsOrAHiddenPreview) {
    for (const bool settings : {true, false}) {
        SCOPED_TRACE(settings ? "settings window" : "hidden preview form");
        Child& other = settings ? saver({"/C"}) : host({"--preview"});
        ASSERT_TRUE(wait_until([&] { return titled(d, saver_title, false).size() == 1; }, generous_ms))
            << other.output();
        expect_exit(saver({"/S"}), 0);
        EXPECT_EQ(titled(d, saver_title, false).size(), 1u);
        EXPECT_EQ(titled(d, saver_title, true).size(), settings ? 1u : 0u);
        other.kill();
        ASSERT_TRUE(wait_until([&] { return titled(d, saver_title, false).empty(); }, generous_ms));
    }
}

TEST_F(Shell, SettingsOpenAFixedCentredWindowEachTimeAndEndWhenClosed) {
    Child& a = saver({"/C"});
    Child& b = saver({"/c:1234"});
    std::vector<Window> windows;
    ASSERT_TRUE(wait_until([&] { return (windows = titled(d, saver_title, true)).size() == 2; }, generous_ms))
        << a.output() << b.output();
    for (Window w : windows) {
        const Geometry g = geometry(d, w);
        EXPECT_EQ(g.width, 650);
        EXPECT_EQ(g.height, 241);
        // Centred on the screen (a window manager's frame would move the client a little).
        EXPECT_NEAR(g.x + g.width / 2, 512, 40);
        EXPECT_NEAR(g.y + g.height / 2, 384, 40);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_NE(XGetWMNormalHints(d, w, &hints, &supplied), 0);
        EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
        EXPECT_EQ(hints.min_width, hints.max_width);
        EXPECT_EQ(hints.min_height, hints.max_height);
        // The frame a window manager draws from the Motif hints: a title with the close box and no
        // minimise, maximise or resize; and an entry in the task list.
        const std::vector<long> motif = long_property(d, w, "_MOTIF_WM_HINTS");
        ASSERT_EQ(motif.size(), 5u);
        EXPECT_EQ(motif[1], 4 | 32) << "functions: move and close";
        EXPECT_EQ(motif[2], 2 | 8 | 16) << "decorations: border, title and menu";
        const std::vector<long> state = long_property(d, w, "_NET_WM_STATE");
        EXPECT_EQ(std::count(state.begin(), state.end(),
                             static_cast<long>(XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False))),
                  0)
            << "left out of the task list";
        // The saver's icon on the frame and in the task list: width, height, then opaque ARGB pixels.
        std::vector<std::uint32_t> icon;
        for (long v : long_property(d, w, "_NET_WM_ICON")) icon.push_back(static_cast<std::uint32_t>(v));
        const toolkit::Picture saver_icon = toolkit::Picture::from_jpeg(assets::find("saver_icon"));
        std::vector<std::uint32_t> want_icon{static_cast<std::uint32_t>(saver_icon.width()),
                                             static_cast<std::uint32_t>(saver_icon.height())};
        for (std::size_t i = 0; i + 2 < saver_icon.pixels().size(); i += 3) {
            const std::uint8_t* bgr = &saver_icon.pixels()[i];
            want_icon.push_back(0xFF000000u | (std::uint32_t{bgr[2]} << 16) | (std::uint32_t{bgr[1]} << 8) | bgr[0]);
        }
        EXPECT_TRUE(icon == want_icon) << "the window's icon is not the saver's";
        // On the screen where the window stands (the two windows cover each other): the help picture
        // from its top-left corner inside a one-pixel black frame 649 pixels wide, cut at the window's
        // bottom; the form's white shows in the last column.
        Image image;
        const bool drawn = wait_until(
            [&] {
                image = grab(d, DefaultRootWindow(d), g.x, g.y, g.width, g.height);
                return !image.empty() && image.pixels == settings_view(image.width, image.height);
            },
            generous_ms);
        if (!drawn) save_png(image, artifact_path("shell-settings.png"));
        EXPECT_TRUE(drawn) << "the settings window differs from its picture in its frame";
    }
    request_close(d, windows[0]);
    ASSERT_TRUE(wait_until([&] { return !a.running() || !b.running(); }, generous_ms));
    EXPECT_EQ(titled(d, saver_title, false).size(), 1u);
    request_close(d, windows[1]);
    expect_exit(a, 0);
    expect_exit(b, 0);
}

TEST_F(Shell, PreviewFillsTheHostsAreaAndLeavesOnWmClose) {
    Child& h = host({"--preview"});
    auto id = ids(h);
    const Window area = id["preview_area"];
    const Window picture = picture_in(area);
    ASSERT_NE(picture, 0u) << h.output();
    const Geometry g = geometry(d, picture);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, area_width);
    EXPECT_EQ(g.height, area_height);

    // Black with the white and red labels, up to the area's edges: none of the area's grey shows.
    Image image;
    long black = 0, light = 0, red = 0;
    const bool drawn = wait_until(
        [&] {
            image = grab(d, area, 0, 0, area_width, area_height);
            black = light = red = 0;
            for (std::uint32_t p : image.pixels) {
                const unsigned r = (p >> 16) & 0xFF, gr = (p >> 8) & 0xFF, b = p & 0xFF;
                black += p == 0;
                light += r > 0xC0 && gr > 0xC0 && b > 0xC0;
                red += r > 0x80 && gr < 0x40 && b < 0x40;
            }
            return black > static_cast<long>(image.pixels.size()) * 3 / 4 && light > 0 && red > 0;
        },
        generous_ms);
    long edge_not_black = 0;
    for (int y = 0; y < image.height; ++y)
        edge_not_black += (image.at(0, y) != 0) + (image.at(image.width - 1, y) != 0);
    for (int x = 0; x < image.width; ++x) edge_not_black += image.at(x, image.height - 1) != 0;
    if (!drawn || edge_not_black != 0) save_png(image, artifact_path("shell-preview.png"));
    EXPECT_TRUE(drawn) << "black " << black << ", white " << light << ", red " << red;
    EXPECT_EQ(edge_not_black, 0);
    // The form itself stays hidden.
    EXPECT_TRUE(titled(d, saver_title, true).empty());

    ::kill(h.pid(), SIGUSR1);  // the host sends WM_CLOSE to the picture
    EXPECT_TRUE(wait_until([&] { return children_of(d, area).empty(); }, generous_ms));
    expect_exit(h, 0);
    EXPECT_NE(h.output().find("preview_closed=1"), std::string::npos) << h.output();
    EXPECT_NE(h.output().find("saver_exit=0"), std::string::npos) << h.output();
}

TEST_F(Shell, PreviewEndsWhenTheHostClosesItsWindow) {
    Child& h = host({"--preview"});
    auto id = ids(h);
    ASSERT_NE(picture_in(id["preview_area"]), 0u) << h.output();
    ::kill(h.pid(), SIGUSR2);  // the host destroys its window, the preview area with it
    expect_exit(h, 0);
    EXPECT_NE(h.output().find("saver_exit=0"), std::string::npos) << h.output();
}

TEST_F(Shell, PreviewWithoutAHostWindowShowsNothingAndEnds) {
    const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d, gone);
    XSync(d, False);
    const std::vector<std::vector<std::string>> cases = {
        {"/P"}, {"/P:1234"}, {"/p", "0"}, {"/P", std::to_string(gone)}, {"/P", std::to_string(DefaultRootWindow(d))}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() == 1 ? args[0] : args[0] + " " + args[1]);
        Child& c = saver(args);
        bool shown = false;
        // Every window seen on the root, and whether it bore the saver's title (set just after creation).
        std::map<Window, bool> on_root;
        // Watch the screen until the program has ended (expect_exit below reports a hang).
        wait_until(
            [&] {
                shown = shown || any_viewable_window(d);
                for (Window w : children_of(d, DefaultRootWindow(d))) on_root[w] |= window_title(d, w) == saver_title;
                return !c.running();
            },
            generous_ms, 5);
        expect_exit(c, 0);
        EXPECT_FALSE(shown);
        // The hidden form is the only window the program may put on the root.
        for (const auto& [w, form] : on_root) EXPECT_TRUE(form) << "window " << w;
    }
}

TEST_F(Shell, HandleOutsideTheSigned32BitRangeOpensNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"/P", "2147483648"}, {"/p", "-2147483649"}, {"/a", "99999999999"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        Child& c = saver(args);
        expect_exit(c, 2);
        const std::string out = c.output();
        EXPECT_NE(out.find("outside the signed 32-bit range"), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_TRUE(top_level_windows(d).empty());
        EXPECT_FALSE(fs::exists(password_file));
    }
}

class PasswordDialog : public Shell {
protected:
    // Starts /A through the host and waits for the dialog, which must be owned by the host's window.
    Window open(Child*& h) {
        h = &host({"--password"});
        auto id = ids(*h);
        std::vector<Window> dialogs;
        EXPECT_TRUE(wait_until([&] { return (dialogs = titled(d, "Change password", true)).size() == 1; }, generous_ms))
            << h->output();
        if (dialogs.empty()) return 0;
        // Typing waits for the keyboard focus.
        EXPECT_TRUE(wait_until(
            [&] {
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(d, &focus, &revert);
                return focus == dialogs[0];
            },
            generous_ms));
        Window owner = 0;
        EXPECT_NE(XGetTransientForHint(d, dialogs[0], &owner), 0);
        EXPECT_EQ(owner, id["host_window"]);
        return dialogs[0];
    }
    bool shows_error(Window dialog) {
        return wait_until(
            [&] {
                const Image image = grab_window(d, dialog);
                return std::any_of(image.pixels.begin(), image.pixels.end(), [](std::uint32_t p) {
                    return ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
                });
            },
            generous_ms);
    }
    void enter(const std::string& text) {
        type_text(d, text);
        ASSERT_TRUE(key_tap(d, XK_Return));
    }
    // The dialog says what it refused and stays open; Escape then closes it and the host ends well.
    void expect_refused_then_cancelled(Window dialog, Child& h) {
        EXPECT_TRUE(shows_error(dialog));
        EXPECT_TRUE(h.running());
        ASSERT_TRUE(key_tap(d, XK_Escape));
        expect_exit(h, 0);
    }
};

TEST_F(PasswordDialog, StoresANewPasswordOnlyAsAPrivateHash) {
    Child* h = nullptr;
    ASSERT_NE(open(h), 0u);
    enter("gizli");
    enter("gizli");
    expect_exit(*h, 0);
    const std::string text = read_file(password_file);
    EXPECT_EQ(text.rfind("$argon2id$", 0), 0u) << text;
    EXPECT_EQ(text.find("gizli"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(password_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(platform::PasswordStore(password_file.string()).verify("gizli", 5));
}

TEST_F(PasswordDialog, AMismatchChangesNothing) {
    Child* h = nullptr;
    const Window dialog = open(h);
    ASSERT_NE(dialog, 0u);
    enter("abc");
    enter("abd");
    expect_refused_then_cancelled(dialog, *h);
    EXPECT_FALSE(fs::exists(password_file));
}

// A password stored elsewhere while the dialog, opened with none set, waits is not replaced unasked.
TEST_F(PasswordDialog, APasswordSetMeanwhileIsNotReplaced) {
    Child* h = nullptr;
    const Window dialog = open(h);
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(platform::PasswordStore(password_file.string()).store("eski", 4));
    const std::string before = read_file(password_file);
    enter("yeni");
    enter("yeni");
    expect_refused_then_cancelled(dialog, *h);
    EXPECT_EQ(read_file(password_file), before);
}

// A stored password that cannot be read is not taken for a wrong one: the dialog says so from the start,
// standard error names the file, why and how to reset it, and the file is left as it was, also when
// the right current password and a new one are typed.
TEST_F(PasswordDialog, AStoredPasswordThatCannotBeReadIsToldAndLeftAlone) {
    ASSERT_TRUE(platform::PasswordStore(password_file.string()).store("eski", 4));
    std::string hash = read_file(password_file);
    ASSERT_EQ(hash.back(), '\n');
    hash.pop_back();
    struct Case {
        const char* label;
        std::string text;
        fs::perms mode;
        const char* reason;
        bool while_open = false;  // damaged after the dialog opened, found when OK is pressed
    };
    const Case cases[] = {
        {"others could read it", hash + "\n", fs::perms(0644), "has mode 0644, so others could read the hash"},
        {"cut off", hash.substr(0, hash.size() - 5) + "\n", fs::perms(0600),
         "holds a malformed or cut-off Argon2id hash"},
        {"a second line", hash + "\n" + hash + "\n", fs::perms(0600), "holds more than one line"},
        {"others could read it since the dialog opened", hash + "\n", fs::perms(0644),
         "has mode 0644, so others could read the hash", true},
    };
    const auto damage = [&](const Case& c) {
        orv_test::write_file(password_file, c.text);
        fs::permissions(password_file, c.mode);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.while_open) ASSERT_TRUE(platform::PasswordStore(password_file.string()).store("eski", 4));
        else damage(c);
        Child* h = nullptr;
        const Window dialog = open(h);
        ASSERT_NE(dialog, 0u);
        if (c.while_open) {
            damage(c);
        } else {
            EXPECT_TRUE(shows_error(dialog));
        }
        enter("eski");
        enter("yeni");
        enter("yeni");
        if (c.while_open) {
            EXPECT_TRUE(shows_error(dialog));
            ASSERT_TRUE(key_tap(d, XK_Return));
        }
        expect_exit(*h, 0);
        const std::string out = h->output();
        EXPECT_NE(out.find(password_file.string() + " " + c.reason), std::string::npos) << out;
        EXPECT_NE(out.find("remove"), std::string::npos) << out;
        EXPECT_EQ(read_file(password_file), c.text);
        EXPECT_EQ(fs::status(password_file).permissions(), c.mode);
    }
}

// A new password that cannot be saved: the dialog says so and stays open, standard error names the file
// and why once, and nothing is written.
TEST_F(PasswordDialog, APasswordThatCannotBeSavedIsToldWithTheReason) {
    const fs::path folder = password_file.parent_path();
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    Child* h = nullptr;
    const Window dialog = open(h);
    ASSERT_NE(dialog, 0u);
    enter("yeni");
    enter("yeni");
    expect_refused_then_cancelled(dialog, *h);
    const std::string line = "orvelanto: the password could not be saved: " + password_file.string() +
                             " cannot be written: its folder " + folder.string() +
                             " is refused (its mode 0777 lets others in); nothing was changed\n";
    const std::string out = h->output();
    const std::size_t at = out.find(line);
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << "said twice: " << out;
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(PasswordDialog, AWrongCurrentPasswordChangesNothingAndTheRightOneDoes) {
    ASSERT_TRUE(platform::PasswordStore(password_file.string()).store("eski", 4));
    const std::string before = read_file(password_file);

    Child* h = nullptr;
    Window dialog = open(h);
    ASSERT_NE(dialog, 0u);
    enter("yanlis");
    enter("yeni");
    enter("yeni");
    EXPECT_TRUE(shows_error(dialog));
    EXPECT_TRUE(h->running());
    EXPECT_EQ(read_file(password_file), before);
    ASSERT_TRUE(key_tap(d, XK_Escape));
    expect_exit(*h, 0);
    EXPECT_EQ(read_file(password_file), before);

    dialog = open(h);
    ASSERT_NE(dialog, 0u);
    enter("eski");
    enter("yeni");
    enter("yeni");
    expect_exit(*h, 0);
    const platform::PasswordStore store(password_file.string());
    EXPECT_TRUE(store.verify("yeni", 4));
    EXPECT_FALSE(store.verify("eski", 4));
}

// Whatever letters the keyboard types are the password, as UTF-8: words that differ only in letters
// outside Latin-1 do not match, Backspace takes a whole letter, and the stored hash verifies the exact
// word and nothing else.
TEST_F(PasswordDialog, EveryLetterTheKeyboardTypesIsThePassword) {
    struct Case {
        const char* label;
        std::string fresh, confirm;       // "\b" is Backspace
        std::string stored;               // empty: a mismatch, nothing is stored
        std::vector<std::string> others;  // words that must not verify
    };
    const Case cases[] = {
        {"Turkish words that differ in one letter", "şifre", "ğifre", "", {}},
        {"a Turkish word", "şifreğı", "şifreğı", "şifreğı", {"ifre", "şifreği", "sifregi", "şifreğ"}},
        {"capitals, dotted and dotless i", "İıŞĞ", "İıŞĞ", "İıŞĞ", {"IiŞĞ", "ıİŞĞ"}},
        {"Cyrillic", "пароль", "пароль", "пароль", {"", "парол"}},
        {"Greek", "αβγδ", "αβγδ", "αβγδ", {"", "αβγ"}},
        {"three and four bytes", "€x𝄞", "€x𝄞", "€x𝄞", {"€x", "x"}},
        {"Backspace over a two-byte letter", "aşğ\bx", "aşx", "aşx", {"aş\xC4x", "ax", "aşğx"}},
    };
    orv_test::Keyboard keyboard(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(password_file);
        ASSERT_TRUE(keyboard.bind({c.fresh, c.confirm}));
        Child* h = nullptr;
        const Window dialog = open(h);
        ASSERT_NE(dialog, 0u);
        ASSERT_TRUE(keyboard.type(c.fresh + "\n" + c.confirm + "\n"));
        if (c.stored.empty()) {
            EXPECT_TRUE(shows_error(dialog));
            ASSERT_TRUE(key_tap(d, XK_Escape));
            expect_exit(*h, 0);
            EXPECT_FALSE(fs::exists(password_file));
            continue;
        }
        expect_exit(*h, 0);
        const platform::PasswordStore store(password_file.string());
        EXPECT_TRUE(store.verify(c.stored.data(), c.stored.size()));
        for (const std::string& other : c.others) EXPECT_FALSE(store.verify(other.data(), other.size())) << other;
    }
}

// One mark per character in the mask, however many bytes each takes; Backspace takes one.
TEST_F(PasswordDialog, TheMaskShowsOneMarkPerCharacter) {
    struct Case {
        std::string typed;  // into the new password's field; "\b" is Backspace
        int marks;
    };
    const Case cases[] = {
        {"sifre", 5}, {"şifre", 5}, {"пароль", 6}, {"€𝄞", 2}, {"şğ\b", 1}, {"αβγδ\b\b", 2},
    };
    constexpr std::uint32_t field = 0xFFFFFF, border = 0x808080, focus = 0x0060C0;
    // The fields from the top, each its inside and whether it has the focus's border.
    struct Field {
        int left, top, right, bottom;
        bool focused;
    };
    const auto fields = [](const Image& image) {
        std::vector<Field> out;
        const int x = image.width - 20;  // right of any mark, inside every field
        for (int y = 1; y < image.height; ++y) {
            if (image.at(x, y) != field || image.at(x, y - 1) == field) continue;
            int bottom = y;
            while (bottom < image.height && image.at(x, bottom) == field) ++bottom;
            int left = x;
            while (left > 0 && image.at(left - 1, y + 1) != border && image.at(left - 1, y + 1) != focus) --left;
            out.push_back({left, y, x, bottom, image.at(x, y - 1) == focus});
        }
        return out;
    };
    // The marks: runs of columns with dark pixels.
    const auto marks = [](const Image& image, const Field& f) {
        int runs = 0;
        bool in_run = false;
        for (int x = f.left; x < f.right; ++x) {
            bool dark = false;
            for (int y = f.top; y < f.bottom && !dark; ++y) {
                const std::uint32_t p = image.at(x, y);
                dark = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 0x80;
            }
            runs += dark && !in_run;
            in_run = dark;
        }
        return runs;
    };
    orv_test::Keyboard keyboard(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(keyboard.bind({c.typed}));
        Child* h = nullptr;
        const Window dialog = open(h);
        ASSERT_NE(dialog, 0u);
        // Tab moves the focus on once every key before it is in: the confirmation's border says so.
        ASSERT_TRUE(keyboard.type(c.typed + "\t"));
        int seen = -1;
        EXPECT_TRUE(wait_until(
            [&] {
                const Image image = grab_window(d, dialog);
                const std::vector<Field> found = fields(image);
                if (found.size() != 2 || found[0].focused || !found[1].focused) return false;
                seen = marks(image, found[0]);
                return true;
            },
            generous_ms));
        EXPECT_EQ(seen, c.marks);
        ASSERT_TRUE(key_tap(d, XK_Escape));
        expect_exit(*h, 0);
    }
}

}  // namespace
