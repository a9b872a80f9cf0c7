// verify_password end to end: a process that loads Form1 and asks for the screen-saver password, with real
// typing into the dialog in a private X server.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/password_store.h"
#include "tests/support/keyboard.h"
#include "tests/support/temp_folder.h"
#include "tools/xharness/xharness.h"

namespace {

using namespace xharness;
using namespace orv_test;
namespace fs = std::filesystem;

const std::string saver_title = "Orvelanto Ekran Koruyucusu";
const std::string dialog_title = "Screen saver password";
constexpr int generous_ms = 20000;

class VerifyPassword : public testing::Test {
protected:
    static void SetUpTestSuite() {
        xvfb_ = new Xvfb(1024, 768);
        xvfb_->make_default();
    }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }
    void TearDown() override {
        probe_.reset();  // killed if still running
    }

    Display* d() { return xvfb_->display(); }
    fs::path password_file() const { return temp_.path / "config" / "password"; }

    Child& start_probe(std::vector<std::pair<std::string, std::string>> env = {}) {
        env.emplace_back("ORVELANTO_PASSWORD_FILE", password_file().string());
        env.emplace_back("ORVELANTO_DRIVE_C", (temp_.path / "drive_c").string());
        probe_ = std::make_unique<Child>(std::vector<std::string>{build_dir() + "/tests/platform-verify-probe"}, env);
        return *probe_;
    }
    std::vector<Window> dialogs() {
        std::vector<Window> out;
        for (Window w : top_level_windows(d()))
            if (window_title(d(), w) == dialog_title && is_viewable(d(), w)) out.push_back(w);
        return out;
    }
    // Waits for the dialog to show and to hold the keyboard focus.
    Window dialog() {
        Window found = 0;
        EXPECT_TRUE(wait_until(
            [&] {
                const std::vector<Window> all = dialogs();
                found = all.size() == 1 ? all[0] : 0;
                return found != 0;
            },
            generous_ms))
            << probe_->output();
        if (found == 0) return 0;
        EXPECT_TRUE(wait_until(
            [&] {
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(d(), &focus, &revert);
                return focus == found;
            },
            generous_ms));
        return found;
    }
    bool shows_error(Window dialog) {
        return wait_until(
            [&] {
                const Image image = grab_window(d(), dialog);
                return std::any_of(image.pixels.begin(), image.pixels.end(), [](std::uint32_t p) {
                    return ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
                });
            },
            generous_ms);
    }
    // UTF-8 text, key by key, as a layout with every letter of it sends it.
    void type(const std::string& text, KeySym then) {
        ASSERT_TRUE(keyboard_.type(text)) << text;
        ASSERT_TRUE(keyboard_.tap(then));
    }
    // The answer the probe printed; -1 when it printed none or did not end well.
    int answer() {
        int status = -1;
        if (!probe_->wait_exit(generous_ms, &status) || status != 0) return -1;
        const std::string out = probe_->output();
        if (out.find("verify_password 1\n") != std::string::npos) return 1;
        if (out.find("verify_password 0\n") != std::string::npos) return 0;
        return -1;
    }

    static Xvfb* xvfb_;
    TempFolder temp_;
    Keyboard keyboard_{xvfb_->display()};
    std::unique_ptr<Child> probe_;
};

Xvfb* VerifyPassword::xvfb_ = nullptr;

TEST_F(VerifyPassword, NoPasswordSetVerifiesWithoutADialog) {
    Child& probe = start_probe();
    EXPECT_EQ(answer(), 1) << probe.output();
    EXPECT_TRUE(dialogs().empty());
}

// Every letter the keyboard types counts, as its character: words that differ only in letters outside
// Latin-1 never match, Backspace takes a whole letter, and a password stored from Latin-1 letters (the
// same UTF-8 bytes as ever) still verifies.
TEST_F(VerifyPassword, TheStoredPasswordVerifiesAndAWrongOneIsRefused) {
    struct Attempt {
        std::string text;  // "\b" is Backspace
        bool refused;      // the dialog says so and stays open
    };
    struct Case {
        const char* label;
        std::string stored;
        std::vector<Attempt> attempts;
        bool cancel_at_end;  // Esc after the attempts
        int answer;
        std::vector<std::pair<std::string, std::string>> env = {};
    };
    const Case cases[] = {
        {"right at once", "gizli", {{"gizli", false}}, false, 1},
        {"wrong, then cancelled", "gizli", {{"yanlis", true}}, true, 0},
        {"wrong, then right", "gizli", {{"yanlis", true}, {"gizli", false}}, false, 1},
        {"a prefix of the right one", "gizli", {{"gizl", true}}, true, 0},
        {"cancelled at once", "gizli", {}, true, 0},
        {"Turkish letters: words that differ only in them",
         "şifre",
         {{"ğifre", true}, {"ifre", true}, {"sifre", true}, {"şifre", false}},
         false,
         1},
        {"Turkish capitals, dotted and dotless i", "İĞıŞ", {{"IĞiŞ", true}, {"İĞıŞ", false}}, false, 1},
        {"Cyrillic", "пароль", {{"", true}, {"пар", true}, {"пароль", false}}, false, 1},
        {"Greek", "αβγδ", {{"αβγ", true}, {"αβγδ", false}}, false, 1},
        {"three and four bytes of UTF-8", "€x𝄞", {{"€x", true}, {"€x𝄞", false}}, false, 1},
        {"Backspace takes the whole two-byte letter", "şifre", {{"şğ\bifre", false}}, false, 1},
        {"Backspace after a letter outside Latin-1", "aş", {{"ağ\bş", false}}, false, 1},
        {"a Latin-1 letter, as stored before", "café", {{"cafe", true}, {"café", false}}, false, 1},
        // No input method server runs: Xlib's own method reads the keys.
        {"the user's input method is not running",
         "şifre",
         {{"ğifre", true}, {"şifre", false}},
         false,
         1,
         {{"XMODIFIERS", "@im=orvelanto-none-such"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(platform::PasswordStore(password_file().string()).store(c.stored.data(), c.stored.size()));
        std::vector<std::string> texts;
        for (const Attempt& a : c.attempts) texts.push_back(a.text);
        ASSERT_TRUE(keyboard_.bind(texts));
        Child& probe = start_probe(c.env);
        const Window box = dialog();
        ASSERT_NE(box, 0u);
        // The dialog belongs to the viewer's window.
        Window owner = 0;
        EXPECT_NE(XGetTransientForHint(d(), box, &owner), 0);
        EXPECT_EQ(window_title(d(), owner), saver_title);
        for (const Attempt& a : c.attempts) {
            type(a.text, XK_Return);
            if (a.refused) {
                EXPECT_TRUE(shows_error(box));
                EXPECT_TRUE(probe.running());
            }
        }
        if (c.cancel_at_end) {
            ASSERT_TRUE(key_tap(d(), XK_Escape));
        }
        EXPECT_EQ(answer(), c.answer) << probe.output();
        EXPECT_TRUE(wait_until([&] { return dialogs().empty(); }, generous_ms));
    }
}

// The field holds 256 characters, however many bytes they take; one more is not taken, and beeps.
TEST_F(VerifyPassword, AFullFieldTakesNoMoreAndBeeps) {
    int xkb_event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, opcode = 0;
    ASSERT_TRUE(XkbQueryExtension(d(), &opcode, &xkb_event, &error, &major, &minor));
    ASSERT_TRUE(XkbSelectEvents(d(), XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask));
    const auto bells = [&] {
        int n = 0;
        XSync(d(), False);
        while (XPending(d()) > 0) {
            XEvent ev;
            XNextEvent(d(), &ev);
            if (ev.type == xkb_event && reinterpret_cast<XkbEvent*>(&ev)->any.xkb_type == XkbBellNotify) ++n;
        }
        return n;
    };
    std::string full;
    for (int i = 0; i < 255; ++i) full += "ş";
    full += "ğ";
    ASSERT_TRUE(platform::PasswordStore(password_file().string()).store(full.data(), full.size()));
    ASSERT_TRUE(keyboard_.bind({full, "ı"}));
    bells();
    Child& probe = start_probe();
    ASSERT_NE(dialog(), 0u);
    type(full + "ı", XK_Return);
    EXPECT_EQ(answer(), 1) << probe.output();
    EXPECT_TRUE(wait_until([&] { return dialogs().empty(); }, generous_ms));
    // Its requests, the bell among them, were all carried out before its window went.
    EXPECT_EQ(bells(), 1);
    XkbSelectEvents(d(), XkbUseCoreKbd, XkbBellNotifyMask, 0);
}

// A password file that cannot be read is no password: the check fails closed, at once, without hashing
// anything, and says which file and why. The right password typed into what shows is not taken.
TEST_F(VerifyPassword, AStoreThatCannotBeReadVerifiesNothingAndSaysWhy) {
    const fs::path file = password_file();
    ASSERT_TRUE(platform::PasswordStore(file.string()).store("gizli", 5));
    std::string hash = read_file(file);
    ASSERT_EQ(hash.back(), '\n');
    hash.pop_back();
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = hash;
        text.replace(text.find(from), from.size(), to);
        return text + "\n";
    };
    struct Case {
        const char* label;
        std::string text;
        fs::perms mode;
        const char* reason;       // part of what standard error says
        bool while_open = false;  // damaged after the dialog opened, found by the check of what is typed
    };
    const Case cases[] = {
        {"others could read it", hash + "\n", fs::perms(0644), "has mode 0644, so others could read the hash"},
        {"cut off", hash.substr(0, hash.size() - 1) + "\n", fs::perms(0600),
         "holds a malformed or cut-off Argon2id hash"},
        {"a second line", hash + "\nmore\n", fs::perms(0600), "holds more than one line"},
        {"a time cost that never ends", with("t=2", "t=4000000000"), fs::perms(0600),
         "asks for more hashing work than allowed"},
        {"a memory cost of 4 GiB", with("m=65536", "m=4194304"), fs::perms(0600),
         "asks for more hashing work than allowed"},
        {"no hash at all", "not a hash of ours\n", fs::perms(0600), "holds no Argon2id hash"},
        {"others could read it since the dialog opened", hash + "\n", fs::perms(0644),
         "has mode 0644, so others could read the hash", true},
    };
    const auto damage = [&](const Case& c) {
        write_file(file, c.text);
        fs::permissions(file, c.mode);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.while_open) ASSERT_TRUE(platform::PasswordStore(file.string()).store("gizli", 5));
        else damage(c);
        Child& probe = start_probe();
        const Window box = dialog();
        ASSERT_NE(box, 0u);
        if (c.while_open) {
            damage(c);
            type("gizli", XK_Return);
        }
        EXPECT_TRUE(shows_error(box));
        type("gizli", XK_Return);
        EXPECT_EQ(answer(), 0) << probe.output();
        const std::string out = probe.output();
        EXPECT_NE(out.find(file.string() + " " + c.reason), std::string::npos) << out;
        EXPECT_TRUE(wait_until([&] { return dialogs().empty(); }, generous_ms));
        EXPECT_EQ(read_file(file), c.text);  // left as it was
    }
}

}  // namespace
