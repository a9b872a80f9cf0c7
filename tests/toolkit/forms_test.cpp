// The form toolkit on a real X server: each test process has its own Xvfb (640 x 480, 96 DPI unless a
// test starts another one), drives the toolkit in-process and looks at the windows from a second
// connection, as another client would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/win32.h"
#include "tests/support/pump.h"
#include "toolkit/app.h"
#include "tools/xharness/xharness.h"
#include "toolkit/forms.h"

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace toolkit;

// The process's one server, set by the environment below once the server exists and cleared before
// it goes; other_client and the Ending tests dereference it, so they work only between the
// environment's SetUp and TearDown.
xharness::Xvfb* g_xvfb = nullptr;

// Registered as a gtest global environment, so SetUp runs once before the first test and TearDown
// after the last: every test in the process shares one 640 x 480 server and its other-client
// connection.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        xvfb_ = std::make_unique<xharness::Xvfb>(640, 480);
        xvfb_->make_default();
        g_xvfb = xvfb_.get();
    }
    void TearDown() override {
        // The pointer is cleared before the server is destroyed, so nothing can reach a server
        // that is gone through it.
        g_xvfb = nullptr;
        xvfb_.reset();
    }

private:
    std::unique_ptr<xharness::Xvfb> xvfb_;
};

// The call runs from a namespace-scope initializer, before main starts gtest; gtest takes
// ownership of the environment object, and g_env only gives the call's result somewhere to go.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The harness's own connection to the shared server, separate from the toolkit's, so what it reads
// is what another client would see; it can be called only while g_xvfb is set.
Display* other_client() { return g_xvfb->display(); }

// A window of that other client which no window manager would manage (override-redirect), mapped on top
// of its siblings.
Window unmanaged_window(Display* dpy, int x, int y, unsigned width, unsigned height, unsigned long background) {
    // No border (width 0, colour 0); the background is a raw pixel value as the caller passes it,
    // for example 0xFFFFFF for white.
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, width, height, 0, 0, background);
    XSetWindowAttributes attrs;
    // Override-redirect is set before the window is mapped, so the map request goes straight to
    // the server rather than through any window manager.
    attrs.override_redirect = True;
    XChangeWindowAttributes(dpy, window, CWOverrideRedirect, &attrs);
    XMapRaised(dpy, window);
    // XSync waits until the server has handled the create, the attribute change and the map, so
    // the caller's next request finds the window; callers that need it viewable still wait for
    // that.
    XSync(dpy, False);
    return window;
}

// Our side of the conversation runs in the tests' pump, which also drops the quit message the last unload
// posts.
using orv_test::pump_for;
using orv_test::pump_until;

// Sizes and place are given in twips whatever the scale mode: a Pixels form designed at 3000 x
// 1500 logs Resize 200x100 at 15 twips a pixel.
FormDesign design(const std::string& caption, int border_style, ScaleMode scale, float w_twips, float h_twips,
                  float left_twips = 0, float top_twips = 0) {
    FormDesign d;
    d.caption = caption;
    d.border_style = border_style;
    d.scale_mode = scale;
    d.client_width = w_twips;
    d.client_height = h_twips;
    d.left = left_twips;
    d.top = top_twips;
    // A white form, so grabs of the form outside its controls read 0xFFFFFF, as the picture tests
    // expect.
    d.back_color = 0x00FFFFFF;
    return d;
}

// A picture control's design: place and size in the container's scale, no border unless asked.
PictureDesign box(float left, float top, float width, float height, COLORREF back = 0x00FFFFFF, bool border = false) {
    // Colours are COLORREF, 0x00BBGGRR: 0x000000FF is red and is grabbed as 0xFF0000, 0x00FF0000
    // is blue and is grabbed as 0x0000FF.
    PictureDesign d;
    d.left = left;
    d.top = top;
    d.width = width;
    d.height = height;
    d.back_color = back;
    d.border = border;
    return d;
}

// Test names from the table's case names.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    // gtest accepts only letters, digits and underscores in parameter names; only spaces are
    // replaced, so "popup pixels" becomes popup_pixels and case names must hold no other
    // punctuation.
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == ' ') ch = '_';
    return n;
}

// A form that writes its events into a log, prefixed with its name.
class LogForm : public Form {
public:
    // The log is held by reference: each test declares its log before its forms, so the log
    // outlives every form that writes to it.
    LogForm(std::string name, FormDesign d, std::vector<std::string>& log)
        : Form(std::move(d)), name_(std::move(name)), log_(log) {}
    // Called after the Unload entry is logged; setting cancel non-zero keeps the form loaded, as
    // FormUnload shows with -1.
    std::function<void(std::int16_t&)> on_unload;
    void Form_Load() override { log_.push_back(name_ + " Load"); }
    void Form_Resize() override {
        // %g prints whole sizes without decimals, giving entries such as "F Resize 3000x1500";
        // snprintf cuts an entry at 95 characters.
        char text[96];
        std::snprintf(text, sizeof text, "%s Resize %gx%g", name_.c_str(), ScaleWidth(), ScaleHeight());
        log_.emplace_back(text);
    }
    void Form_Activate() override { log_.push_back(name_ + " Activate"); }
    void Form_Deactivate() override { log_.push_back(name_ + " Deactivate"); }
    void Form_Unload(std::int16_t& cancel) override {
        log_.push_back(name_ + " Unload");
        if (on_unload) on_unload(cancel);
    }
    void Form_Terminate() override { log_.push_back(name_ + " Terminate"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Exact, whole-entry match; order and repeats play no part.
bool contains(const std::vector<std::string>& log, const std::string& entry) {
    for (const auto& e : log)
        if (e == entry) return true;
    return false;
}

// Each entry is followed by "; ", the last one too, so expectations end in "; "; an empty log
// gives an empty string.
std::string joined(const std::vector<std::string>& log) {
    std::string s;
    for (const auto& e : log) s += e + "; ";
    return s;
}

// A picture of w x h whose pixel (x, y) is R 200, G 10 y, B 4 x.
Picture gradient(int w, int h) {
    // Three bytes a pixel in blue, green, red order, rows top to bottom with no row padding.
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &bgr[static_cast<std::size_t>((y * w + x) * 3)];
            // The bytes wrap past 255: 4 x stays exact for x below 64 and 10 y for y below 26, so
            // the test pictures (at most 60 x 20) never wrap.
            p[0] = static_cast<std::uint8_t>(4 * x);
            p[1] = static_cast<std::uint8_t>(10 * y);
            p[2] = 200;
        }
    return Picture::from_pixels(w, h, std::move(bgr));
}
// The same pixel packed as 0xRRGGBB, the form the grabs return: (3, 2) is 0xC8140C, that is 200,
// 20 and 12. It does not wrap as the bytes do, so it matches gradient only inside the ranges
// above.
std::uint32_t gradient_at(int x, int y) { return (200u << 16) | (static_cast<std::uint32_t>(10 * y) << 8) | (4u * x); }

// ---- Load, Show, events -------------------------------------------------------------------------------

TEST(FormLoad, StaysHiddenRunsLoadOnceAndIsFoundByTitle) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test hidden form", 0, ScaleMode::Twips, 3000, 1500), log);
    // Loading a second time: the log below must still hold a single Load entry.
    form.Load();
    form.Load();
    EXPECT_EQ(joined(log), "F Load; ");
    ASSERT_TRUE(form.is_loaded());
    EXPECT_FALSE(form.Visible());
    const HWND hwnd = form.hWnd();
    ASSERT_NE(hwnd, 0);
    EXPECT_FALSE(win32::IsWindowVisible(hwnd));
    EXPECT_EQ(win32::FindWindowA(nullptr, "forms test hidden form"), hwnd);
    // Another client sees the hidden window by its title too.
    EXPECT_EQ(xharness::find_window_by_title(other_client(), "forms test hidden form"), static_cast<Window>(hwnd));
    EXPECT_FALSE(xharness::is_viewable(other_client(), static_cast<Window>(hwnd)));
    form.Unload();
    EXPECT_EQ(win32::FindWindowA(nullptr, "forms test hidden form"), 0);
}

TEST(FormLoad, CaptionAndIconReachTheWindow) {
    std::vector<std::string> log;
    FormDesign d = design("forms test caption", 1, ScaleMode::Twips, 3000, 1500);
    // Two pixels given as blue, green, red bytes; _NET_WM_ICON holds width, height, then one ARGB
    // value a pixel, so it should read 2, 1, 0xFF302010, 0xFF605040, each with an opaque alpha.
    d.icon = Picture::from_pixels(2, 1, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
    LogForm form("F", d, log);
    form.Load();
    const auto window = static_cast<Window>(form.hWnd());
    Display* dpy = other_client();
    auto read_icon = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        // Reads at most 16 32-bit items from the start, well above the four this icon needs; an
        // absent property gives no data and an empty result.
        if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 16, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) == Success && data) {
            // Format-32 items come as longs; only their low 32 bits are the property's.
            for (unsigned long i = 0; i < count; ++i) values.push_back(reinterpret_cast<unsigned long*>(data)[i] & 0xFFFFFFFFul);
            // Xlib allocates the returned data, which must be released with XFree.
            XFree(data);
        }
        return values;
    };
    std::vector<unsigned long> icon;
    // The toolkit may set the property only as its side is pumped, so the read is repeated inside
    // pump_until until something comes back; the last read stays in icon.
    pump_until([&] { return !(icon = read_icon()).empty(); });
    EXPECT_EQ(icon, (std::vector<unsigned long>{2, 1, 0xFF302010, 0xFF605040}));
    form.set_Caption("forms test caption changed");
    // The title is read back by the other client, so the change has to reach the server, not just
    // the form.
    EXPECT_TRUE(pump_until([&] { return xharness::window_title(dpy, window) == "forms test caption changed"; }));
    form.Unload();
}

TEST(FormLoad, ReadingTheWindowHandleLoadsTheForm) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test handle", 0, ScaleMode::Twips, 3000, 1500), log);
    EXPECT_FALSE(form.is_loaded());
    // Reading hWnd on an unloaded form loads it, Load event included, as the log check confirms.
    EXPECT_NE(form.hWnd(), 0);
    EXPECT_TRUE(form.is_loaded());
    EXPECT_EQ(joined(log), "F Load; ");
    form.Unload();
}

struct ShowCase {
    const char* name;
    int border_style;
    ScaleMode scale;
    const char* resize;  // the Resize entry: the client size in the form's scale
    // Lets gtest print a case by its name in failure messages.
    friend void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }
};

class FormShow : public ::testing::TestWithParam<ShowCase> {};

// Every border style and scale in the table gives a 200 x 100 pixel client for a 3000 x 1500 twip
// design; only the Resize entry changes with the scale.
TEST_P(FormShow, RaisesResizeThenActivateWithTheNewScaleSize) {
    const ShowCase& c = GetParam();
    std::vector<std::string> log;
    // 3000 x 1500 twips = 200 x 100 pixels at 15 twips a pixel.
    LogForm form("F", design(std::string("forms test show ") + c.name, c.border_style, c.scale, 3000, 1500, 600, 450),
                 log);
    form.Show();
    // Activate comes after Show returns, from pumped messages, so the test waits for it before
    // checking the whole log.
    ASSERT_TRUE(pump_until([&] { return contains(log, "F Activate"); })) << joined(log);
    // The order must be exactly Load, one Resize, then Activate.
    EXPECT_EQ(joined(log), std::string("F Load; F ") + c.resize + "; F Activate; ");
    EXPECT_TRUE(form.Visible());
    EXPECT_TRUE(xharness::is_viewable(other_client(), static_cast<Window>(form.hWnd())));
    win32::RECT r;
    ASSERT_TRUE(win32::GetClientRect(form.hWnd(), &r));
    // The client is 200 x 100 pixels for every border style in the table.
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 100);
    // Width, Height and Left read back the designed twips; 600 twips of Left are 40 pixels.
    EXPECT_FLOAT_EQ(form.Width(), 3000);
    EXPECT_FLOAT_EQ(form.Height(), 1500);
    EXPECT_FLOAT_EQ(form.Left(), 600);
    form.Unload();
}

// Pixel-scale cases log the client in pixels (200x100), twip-scale ones in twips (3000x1500).
INSTANTIATE_TEST_SUITE_P(Table, FormShow,
                         ::testing::Values(ShowCase{"popup pixels", 0, ScaleMode::Pixels, "Resize 200x100"},
                                           ShowCase{"popup twips", 0, ScaleMode::Twips, "Resize 3000x1500"},
                                           ShowCase{"fixed twips", 1, ScaleMode::Twips, "Resize 3000x1500"},
                                           ShowCase{"sizable pixels", 2, ScaleMode::Pixels, "Resize 200x100"}),
                         case_name<ShowCase>);

// Maximized: the Resize entry is the whole 640 x 480 screen in pixels, and Width is 640 x 15 =
// 9600 twips, not the designed 3000.
TEST(FormShow, MaximizedCoversTheScreenAndResizeSeesItsSize) {
    std::vector<std::string> log;
    FormDesign d = design("forms test maximized", 0, ScaleMode::Pixels, 3000, 1500);
    d.maximized = true;
    LogForm form("F", d, log);
    form.Show();
    ASSERT_TRUE(pump_until([&] { return contains(log, "F Activate"); })) << joined(log);
    EXPECT_EQ(joined(log), "F Load; F Resize 640x480; F Activate; ");
    EXPECT_FLOAT_EQ(form.Width(), 640 * 15);
    form.Unload();
}

TEST(FormShow, CentredOnTheScreen) {
    std::vector<std::string> log;
    FormDesign d = design("forms test centred", 0, ScaleMode::Twips, 3000, 1500, 0, 0);
    d.center_on_screen = true;
    LogForm form("F", d, log);
    form.Show();
    // Centring 200 x 100 pixels on 640 x 480: (640 - 200) / 2 = 220 and (480 - 100) / 2 = 190
    // pixels, which are 3300 and 2850 twips.
    EXPECT_FLOAT_EQ(form.Left(), (640 - 200) / 2 * 15);
    EXPECT_FLOAT_EQ(form.Top(), (480 - 100) / 2 * 15);
    win32::RECT r;
    ASSERT_TRUE(win32::GetWindowRect(form.hWnd(), &r));
    EXPECT_EQ(r.left, 220);
    EXPECT_EQ(r.top, 190);
    form.Unload();
}

// Size changes before the first Show raise no Resize; after it each setter raises one at once, a
// zero height is kept as the form's size, and a resize made by another client is reported too.
TEST(FormSize, ResizeFollowsMovesAndKeepsAZeroSize) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test sizes", 0, ScaleMode::Pixels, 3000, 1500), log);
    form.Load();
    // Before the first show, size changes raise no Resize.
    form.set_Height(0);
    form.set_Width(0);
    EXPECT_FLOAT_EQ(form.ScaleWidth(), 0);
    EXPECT_FLOAT_EQ(form.ScaleHeight(), 0);
    // 4500 x 3000 twips is 300 x 200 pixels, so the later Width of 6000 twips (400 pixels) gives
    // Resize 400x200.
    form.Move(0, 0, 4500, 3000);
    EXPECT_EQ(joined(log), "F Load; ");
    form.Show();
    ASSERT_TRUE(pump_until([&] { return contains(log, "F Activate"); })) << joined(log);
    log.clear();
    form.set_Width(6000);
    EXPECT_EQ(joined(log), "F Resize 400x200; ");
    // Height 0 is reported as 400x0 and read back as 0, although the window below keeps a client
    // one pixel high.
    form.set_Height(0);
    EXPECT_EQ(joined(log), "F Resize 400x200; F Resize 400x0; ");
    EXPECT_FLOAT_EQ(form.Height(), 0);
    // The window itself keeps one row, and its size message changes nothing the program set.
    pump_for(200);
    EXPECT_EQ(joined(log), "F Resize 400x200; F Resize 400x0; ");
    win32::RECT r;
    ASSERT_TRUE(win32::GetClientRect(form.hWnd(), &r));
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 1);

    // Sized from outside (a window manager, the user): Resize sees the new size.
    log.clear();
    // The other client resizes the window directly; 300 pixels wide reads back as 4500 twips.
    XResizeWindow(other_client(), static_cast<Window>(form.hWnd()), 300, 150);
    XSync(other_client(), False);
    ASSERT_TRUE(pump_until([&] { return contains(log, "F Resize 300x150"); })) << joined(log);
    EXPECT_FLOAT_EQ(form.Width(), 300 * 15);
    EXPECT_EQ(joined(log), "F Resize 300x150; ");
    form.Unload();
}

// Another client taking the focus deactivates nothing and giving it back activates nothing; only a
// switch between two forms of ours raises Deactivate on the old one before Activate on the new
// one.
TEST(FormActivation, DeactivateOnlyWhenAnotherFormOfOursBecomesActive) {
    std::vector<std::string> log;
    LogForm a("A", design("forms test A", 0, ScaleMode::Pixels, 3000, 1500, 0, 0), log);
    // B is 3000 twips (200 pixels) below A, so the two do not overlap.
    LogForm b("B", design("forms test B", 0, ScaleMode::Pixels, 3000, 1500, 0, 3000), log);
    a.Show();
    ASSERT_TRUE(pump_until([&] { return contains(log, "A Activate"); })) << joined(log);

    // Another client takes the focus: our program has no active window, and A is not deactivated.
    Display* dpy = other_client();
    const Window other = unmanaged_window(dpy, 300, 300, 50, 50, 0);
    // XSetInputFocus fails on a window that is not yet viewable, so the harness waits for the map
    // first.
    ASSERT_TRUE(xharness::wait_until([&] { return xharness::is_viewable(dpy, other); }));
    XSetInputFocus(dpy, other, RevertToNone, CurrentTime);
    XSync(dpy, False);
    // The toolkit learns of the focus loss only by pumping, after which it reports no active
    // window.
    ASSERT_TRUE(pump_until([] { return win32::GetActiveWindow() == 0; }));
    // Extra pumping gives any late Deactivate time to arrive before its absence is checked.
    pump_for(200);
    EXPECT_FALSE(contains(log, "A Deactivate")) << joined(log);

    // Coming back to A is no new activation either.
    XSetInputFocus(dpy, static_cast<Window>(a.hWnd()), RevertToNone, CurrentTime);
    XSync(dpy, False);
    ASSERT_TRUE(pump_until([&] { return win32::GetActiveWindow() == a.hWnd(); }));
    pump_for(200);
    // The log still holds only the first show's entries.
    EXPECT_EQ(joined(log), "A Load; A Resize 200x100; A Activate; ");

    // Another form of ours becomes active: A is deactivated, then B activated.
    log.clear();
    b.Show();
    ASSERT_TRUE(pump_until([&] { return contains(log, "B Activate"); })) << joined(log);
    // A is deactivated before B is activated, both after B's Load and Resize.
    EXPECT_EQ(joined(log), "B Load; B Resize 200x100; A Deactivate; B Activate; ");
    // The other client's window goes before the forms are unloaded, so later tests find no foreign
    // window left on the screen.
    XDestroyWindow(dpy, other);
    XSync(dpy, False);
    a.Unload();
    b.Unload();
}

TEST(FormUnload, CancelKeepsTheFormAndCloseUnloads) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test unload", 1, ScaleMode::Twips, 3000, 1500), log);
    // With refusals at 1 the first Unload sees 1 > 0 and cancels with -1; the post-decrement
    // leaves 0, so the next unload request goes through.
    int refusals = 1;
    form.on_unload = [&](std::int16_t& cancel) {
        if (refusals-- > 0) cancel = -1;
    };
    form.Show();
    // The handle is kept so the window can be checked after the form has let it go.
    const HWND hwnd = form.hWnd();
    form.Unload();
    EXPECT_TRUE(form.is_loaded());
    EXPECT_TRUE(win32::IsWindow(hwnd));
    // Cleared so the log below holds only the close path.
    log.clear();
    // The close box: the window system's close request reaches the form as WM_CLOSE.
    win32::PostMessageA(hwnd, win32::WM_CLOSE, 0, 0);
    // A posted message runs only when pumped, so the test waits for the form to unload.
    ASSERT_TRUE(pump_until([&] { return !form.is_loaded(); }));
    // A close request goes through the same Unload and Terminate events as a call to Unload.
    EXPECT_EQ(joined(log), "F Unload; F Terminate; ");
    EXPECT_FALSE(win32::IsWindow(hwnd));
}

TEST(FormUnload, UnloadingTheLastFormEndsTheMessageLoop) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test last", 0, ScaleMode::Twips, 3000, 1500), log);
    // Declared after the form, so it is destroyed first; its first tick after Show unloads the
    // only form, and that ends run_message_loop with 0.
    Timer timer(form, 20, true);
    timer.on_timer = [&] { form.Unload(); };
    form.Show();
    EXPECT_EQ(run_message_loop(), 0);
    EXPECT_FALSE(form.is_loaded());
    EXPECT_TRUE(contains(log, "F Terminate")) << joined(log);
    // With no form loaded the loop has nothing to wait for.
    EXPECT_EQ(run_message_loop(), 0);
}

// App.set_TaskVisible(false) turns every loaded form into a tool window, forms loaded later too,
// and true turns them back, except forms whose design keeps them off the task list.
TEST(FormTaskList, HiddenEntryOnEveryWindowNowAndLater) {
    std::vector<std::string> log;
    FormDesign listed = design("forms test listed", 1, ScaleMode::Twips, 3000, 1500);
    LogForm first("A", listed, log);
    LogForm second("B", listed, log);
    FormDesign unlisted = listed;
    unlisted.show_in_taskbar = false;
    LogForm third("C", unlisted, log);
    // A form is off the task list when its window carries WS_EX_TOOLWINDOW.
    auto tool = [](Form& f) {
        return (static_cast<win32::DWORD>(win32::GetWindowLongA(f.hWnd(), win32::GWL_EXSTYLE)) &
                win32::WS_EX_TOOLWINDOW) != 0;
    };
    first.Load();
    third.Load();
    EXPECT_FALSE(tool(first));
    EXPECT_TRUE(tool(third));
    App.set_TaskVisible(false);
    EXPECT_TRUE(tool(first));
    second.Load();
    EXPECT_TRUE(tool(second));
    // The application-wide flag is set back to true, so later tests start from it.
    App.set_TaskVisible(true);
    EXPECT_FALSE(tool(first));
    EXPECT_FALSE(tool(second));
    EXPECT_TRUE(tool(third));
    first.Unload();
    second.Unload();
    third.Unload();
}

// ---- Picture controls and labels --------------------------------------------------------------------

struct PictureCase {
    const char* name;
    bool border;
    friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
};

class PictureDrawing : public ::testing::TestWithParam<PictureCase> {};

// A 60 x 20 gradient in a 40 x 30 control: drawn from the control's top-left inside any border,
// cut at the control's inner width, with the back colour below row 20.
TEST_P(PictureDrawing, DrawsThePictureAtItsOwnSizeFromTheTopLeftClipped) {
    const bool border = GetParam().border;
    std::vector<std::string> log;
    LogForm form("F", design(std::string("forms test picture ") + GetParam().name, 0, ScaleMode::Pixels, 3000, 1500),
                 log);
    // Narrower than the 60-pixel picture, taller than its 20 rows; red.
    PictureDesign pd = box(10, 10, 40, 30, 0x000000FF, border);
    pd.picture = gradient(60, 20);
    PictureBox picture(form, pd);
    form.Show();
    // A border takes one pixel on each side: with it the picture starts at 11, 11 and the inner
    // width is 38.
    const int o = border ? 1 : 0;
    xharness::Image img;
    // Waits on a pixel inside the picture, (3, 2) at 13 + o, 12 + o, so the checks below use a
    // grab taken after the picture has painted.
    const bool drawn = pump_until([&] {
        img = xharness::grab(other_client(), static_cast<Window>(form.hWnd()), 0, 0, 200, 100);
        return !img.empty() && img.at(10 + o + 3, 10 + o + 2) == gradient_at(3, 2);
    });
    // On failure the last grab is saved as a PNG artifact before the assertion stops the test.
    if (!drawn) xharness::save_png(img, xharness::artifact_path(std::string("picture-") + GetParam().name + ".png"));
    ASSERT_TRUE(drawn);
    const int inner_w = 40 - 2 * o;
    EXPECT_EQ(img.at(10 + o, 10 + o), gradient_at(0, 0));
    // The last inner column on the picture's last row: column 39 (37 with a border) of row 19.
    EXPECT_EQ(img.at(10 + o + inner_w - 1, 10 + o + 19), gradient_at(inner_w - 1, 19));
    EXPECT_EQ(img.at(10 + o + 5, 10 + o + 20), 0xFF0000u) << "below the picture: the back colour";
    // The control covers x 10 to 49, so 51 lies on the white form.
    EXPECT_EQ(img.at(51, 15), 0xFFFFFFu) << "the picture is clipped to the control";
    EXPECT_EQ(img.at(9, 9), 0xFFFFFFu);
    if (border) {
        EXPECT_EQ(img.at(10, 10), 0x000000u);
        EXPECT_EQ(img.at(49, 39), 0x000000u);
    }
    // A picture control's own scale is twips by default: 40 pixels give 600, 38 inside a border
    // give 570.
    EXPECT_FLOAT_EQ(picture.ScaleWidth(), static_cast<float>(inner_w) * 15);  // its own scale: twips
    form.Unload();
}

INSTANTIATE_TEST_SUITE_P(Table, PictureDrawing,
                         ::testing::Values(PictureCase{"plain", false}, PictureCase{"bordered", true}),
                         case_name<PictureCase>);

// Three 60 x 60 controls: red at 0, green at 30 overlapping it by 30 pixels, and a hidden blue one
// at 120.
TEST(PictureStacking, EarlierSiblingLiesAboveAndHiddenOnesDoNotShow) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test stacking", 0, ScaleMode::Pixels, 3000, 1500), log);
    const PictureDesign top = box(0, 0, 60, 60, 0x000000FF);
    const PictureDesign below = box(30, 0, 60, 60, 0x0000FF00);
    PictureDesign hidden = box(120, 0, 60, 60, 0x00FF0000);
    hidden.visible = false;
    PictureBox first(form, top);
    PictureBox second(form, below);
    PictureBox third(form, hidden);
    form.Show();
    xharness::Image img;
    ASSERT_TRUE(pump_until([&] {
        img = xharness::grab(other_client(), static_cast<Window>(form.hWnd()), 0, 0, 200, 100);
        // Only the green control lies at x 80, so this waits until the second control has painted.
        return !img.empty() && img.at(80, 30) == 0x00FF00u;
    }));
    EXPECT_EQ(img.at(45, 30), 0xFF0000u) << "the first picture covers the overlap";
    EXPECT_EQ(img.at(130, 30), 0xFFFFFFu) << "a hidden picture shows nothing";
    // Showing the third control makes its blue appear without another Show of the form.
    third.set_Visible(true);
    ASSERT_TRUE(pump_until([&] {
        img = xharness::grab(other_client(), static_cast<Window>(form.hWnd()), 0, 0, 200, 100);
        return !img.empty() && img.at(130, 30) == 0x0000FFu;
    }));
    form.Unload();
}

// A child placed in a Pixels-scale parent keeps its fractional Left, but its window lands on the
// nearest pixel with halves going to the even one: 377.5 to 378, 40.5 to 40, 376.5 to 376, 41.5 to
// 42; 10.4 and 10.6 go to 10 and 11.
TEST(PictureGeometry, ContainerScaleRoundsHalfToEven) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test geometry", 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureDesign outer = box(0, 0, 100, 100);
    outer.scale_mode = ScaleMode::Pixels;
    PictureBox parent(form, outer);
    PictureBox child(parent, box(0, 0, 20, 20));
    form.Load();
    // In the form's Pixels scale: the parent becomes 200 x 100 pixels.
    parent.Move(0, 0, 200, 100);
    struct Case {
        float left, top;
        int x, y;
    };
    for (const Case& c : {Case{377.5f, 40.5f, 378, 40}, Case{376.5f, 41.5f, 376, 42}, Case{10.4f, 10.6f, 10, 11}}) {
        child.Move(c.left, c.top, 20, 20);
        EXPECT_FLOAT_EQ(child.Left(), c.left);
        win32::RECT r;
        ASSERT_TRUE(win32::GetWindowRect(child.hWnd(), &r));
        win32::RECT p;
        ASSERT_TRUE(win32::GetWindowRect(parent.hWnd(), &p));
        // Both rects are on-screen places, so their difference is the child's place inside the
        // parent whatever the form's own position.
        EXPECT_EQ(r.left - p.left, c.x) << c.left;
        EXPECT_EQ(r.top - p.top, c.y) << c.top;
    }
    form.Unload();
}

// Two labels, black text on the white form and bold white text on a black picture, each at 300,
// 150 twips (20, 10 pixels) in its container.
TEST(Labels, DrawTheirTextTransparentlyOnTheirContainer) {
    std::vector<std::string> log;
    FormDesign fd = design("forms test labels", 0, ScaleMode::Twips, 6000, 3000);
    LogForm form("F", fd, log);
    // The picture fills the form's lower half: 1500 twips down, 6000 x 1500 twips, black.
    PictureBox picture(form, box(0, 1500, 6000, 1500, 0));
    LabelDesign on_form;
    on_form.caption = "Ekran Koruyucu";
    on_form.left = 300;
    on_form.top = 150;
    on_form.fore_color = 0x00000000;
    on_form.font.points = 14.25;
    Label form_label(form, on_form);
    LabelDesign on_picture = on_form;
    on_picture.caption = "Orvelanto";
    on_picture.fore_color = 0x00FFFFFF;
    on_picture.font.bold = true;
    Label picture_label(picture, on_picture);
    form.Show();
    // Auto-sized to the text, in the container's scale.
    EXPECT_GT(form_label.Width(), 15 * 40);
    EXPECT_GT(form_label.Height(), 15 * 8);
    struct Box {
        Window window;
        int x, y, w, h;
        std::uint32_t back;
    };
    // Each label's area in pixels inside its own container's window, with the ground colour
    // expected there; the picture's label is measured in twips too, the picture's default scale.
    const Box boxes[] = {
        {static_cast<Window>(form.hWnd()), 20, 10, static_cast<int>(form_label.Width() / 15),
         static_cast<int>(form_label.Height() / 15), 0xFFFFFFu},
        {static_cast<Window>(picture.hWnd()), 20, 10, static_cast<int>(picture_label.Width() / 15),
         static_cast<int>(picture_label.Height() / 15), 0x000000u},
    };
    for (const Box& b : boxes) {
        xharness::Image img;
        int ink = 0;
        // More than 20 pixels that differ from the ground count as drawn text; the grab is
        // repeated until the text has painted.
        ASSERT_TRUE(pump_until([&] {
            img = xharness::grab(other_client(), b.window, b.x, b.y, b.w, b.h);
            ink = 0;
            for (std::uint32_t px : img.pixels) ink += px != b.back;
            return ink > 20;
        })) << "no text drawn";
        // Transparent: the ground around the glyphs is the container's.
        EXPECT_EQ(img.at(0, 0), b.back);
        // A 20-pixel-wide strip starting two pixels past the measured width must be pure ground,
        // so no glyph reaches beyond Width.
        const xharness::Image right = xharness::grab(other_client(), b.window, b.x + b.w + 2, b.y, 20, b.h);
        for (std::uint32_t px : right.pixels) ASSERT_EQ(px, b.back) << "ink beyond the label's measured width";
    }
    form.Unload();
}

// ---- Input ------------------------------------------------------------------------------------------

struct KeyInput {
    int16_t key;
    int16_t shift;
};

// Letters arrive as their upper-case code whatever the shift; Shift gives shift 1 and Control 2;
// Right is 39, F10 121, Page Up (Prior) 33, Escape 27; digits arrive as their character.
TEST(PictureKeys, KeyDownGetsVirtualKeyCodesAndTheShiftState) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test keys", 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureBox picture(form, box(0, 0, 100, 50));
    std::vector<KeyInput> keys;
    // Each call is recorded; code comes by reference, shift by value.
    picture.KeyDown = [&](std::int16_t& code, std::int16_t shift) { keys.push_back({code, shift}); };
    form.Show();
    ASSERT_TRUE(pump_until([&] { return contains(log, "F Activate"); }));
    // Show must have given the picture the focus, or the keys would go to another window.
    ASSERT_EQ(win32::GetFocus(), picture.hWnd()) << "Show gives the focus to the first control";
    struct Case {
        KeySym sym;
        unsigned modifier;
        int16_t key;
        int16_t shift;
    };
    const Case cases[] = {
        {XK_a, 0, 'A', 0},           {XK_a, XK_Shift_L, 'A', 1},  {XK_Right, XK_Control_L, 39, 2},
        {XK_F10, 0, 121, 0},         {XK_Prior, 0, 33, 0},        {XK_Escape, 0, 27, 0},
        {XK_7, 0, '7', 0},
    };
    for (const Case& c : cases) {
        keys.clear();
        ASSERT_TRUE(xharness::key_tap(other_client(), c.sym, c.modifier));
        // Other calls, such as one for a modifier key pressed first, may land in keys, so the wait
        // looks for the expected code and the check then reads the last entry.
        ASSERT_TRUE(pump_until([&] {
            for (const KeyInput& k : keys)
                if (k.key == c.key) return true;
            return false;
        })) << "key " << c.key;
        const KeyInput& got = keys.back();
        EXPECT_EQ(got.key, c.key);
        EXPECT_EQ(got.shift, c.shift) << "key " << c.key;
    }
    form.Unload();
}

// per_pixel is the scale's units per pixel: 1 for pixels, 15 for twips at 96 DPI.
struct MouseCase {
    const char* name;
    ScaleMode scale;
    float per_pixel;
    friend void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }
};

class PictureMouse : public ::testing::TestWithParam<MouseCase> {};

// The pointer goes to 20 + 25, 10 + 7, that is 25 x 7 pixels inside the picture at 20, 10, so
// MouseMove must give 25, 7 in pixels or 375, 105 in twips.
TEST_P(PictureMouse, MouseMoveReportsThePlaceInItsOwnScale) {
    std::vector<std::string> log;
    LogForm form("F", design(std::string("forms test mouse ") + GetParam().name, 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureDesign pd = box(20, 10, 100, 50);
    pd.scale_mode = GetParam().scale;
    PictureBox picture(form, pd);
    float last_x = -1, last_y = -1;
    picture.MouseMove = [&](std::int16_t, std::int16_t, float x, float y) {
        last_x = x;
        last_y = y;
    };
    form.Show();
    // The picture must be viewable before the pointer moves, or the motion would fall on another
    // window.
    ASSERT_TRUE(pump_until([&] { return xharness::is_viewable(other_client(), static_cast<Window>(picture.hWnd())); }));
    xharness::move_pointer(other_client(), 20 + 25, 10 + 7);
    // The exact float comparison holds since 25 x 15 = 375 is exact in float.
    ASSERT_TRUE(pump_until([&] { return last_x == 25 * GetParam().per_pixel; })) << last_x;
    EXPECT_FLOAT_EQ(last_y, 7 * GetParam().per_pixel);
    form.Unload();
}

INSTANTIATE_TEST_SUITE_P(Table, PictureMouse,
                         ::testing::Values(MouseCase{"pixels", ScaleMode::Pixels, 1}, MouseCase{"twips", ScaleMode::Twips, 15}),
                         case_name<MouseCase>);

// Tab order, not creation order, picks the focus: index 0 is hidden, so Show focuses index 1.
TEST(PictureFocus, ShowFocusesTheFirstVisibleControlInTabOrder) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test focus", 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureDesign pd = box(0, 0, 50, 50);
    pd.tab_index = 2;
    PictureBox late(form, pd);
    pd.tab_index = 0;
    pd.visible = false;
    PictureBox hidden(form, pd);
    pd.tab_index = 1;
    pd.visible = true;
    PictureBox first(form, pd);
    form.Show();
    EXPECT_EQ(win32::GetFocus(), first.hWnd());
    hidden.SetFocus();  // ignored while hidden
    EXPECT_EQ(win32::GetFocus(), first.hWnd());
    // A visible control takes the focus on SetFocus though it comes later in tab order.
    late.SetFocus();
    EXPECT_EQ(win32::GetFocus(), late.hWnd());
    form.Unload();
}

// ---- Window procedures and foreign parents -------------------------------------------------------

win32::LONG g_saved_proc = 0;
// Counts WM_PAINT messages seen by the hook; reset just before the hook is installed.
int g_hook_paints = 0;

// Passes every message on unchanged to the procedure it replaced, counting paints on the way, so
// the picture still draws itself.
win32::LRESULT counting_hook(HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam) {
    if (msg == win32::WM_PAINT) ++g_hook_paints;
    return win32::CallWindowProcA(g_saved_proc, hwnd, msg, wParam, lParam);
}

// The hook is installed after Load, when the window exists, and before Show, so the first paints
// pass through it; the old procedure is put back before Unload.
TEST(PictureProcedure, SubclassedPictureStillPaintsThroughTheSavedProcedure) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test subclass", 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureDesign pd = box(0, 0, 100, 50, 0x0000FF00);
    pd.picture = gradient(30, 20);
    PictureBox picture(form, pd);
    form.Load();
    const HWND hwnd = picture.hWnd();
    g_hook_paints = 0;
    g_saved_proc = win32::SetWindowLongA(hwnd, win32::GWL_WNDPROC, win32::ProcHandle(&counting_hook));
    // SetWindowLongA returns the previous procedure, which must be the toolkit's picture procedure
    // for the hook to chain to it.
    ASSERT_EQ(g_saved_proc, win32::ProcHandle(&PictureBox::picture_proc));
    form.Show();
    xharness::Image img;
    ASSERT_TRUE(pump_until([&] {
        img = xharness::grab(other_client(), static_cast<Window>(hwnd), 0, 0, 100, 50);
        // (5, 5) lies in the 30 x 20 gradient and (50, 40) outside it on the green back colour, so
        // both the picture and the ground must have painted.
        return !img.empty() && img.at(5, 5) == gradient_at(5, 5) && img.at(50, 40) == 0x00FF00u;
    }));
    EXPECT_GT(g_hook_paints, 0);
    win32::SetWindowLongA(hwnd, win32::GWL_WNDPROC, g_saved_proc);
    form.Unload();
}

// The picture is moved into a window of another client while its form stays hidden; it keeps
// painting there, and when the host destroys its window the form still unloads with only its Load,
// Unload and Terminate events.
TEST(PictureProcedure, ReparentedIntoAnotherClientsWindowItKeepsPaintingItself) {
    std::vector<std::string> log;
    FormDesign fd = design("forms test preview", 0, ScaleMode::Twips, 2370, 2265);
    fd.show_in_taskbar = false;
    LogForm form("F", fd, log);
    PictureBox picture(form, box(0, 0, 1000, 1000, 0));
    LabelDesign ld;
    ld.caption = "Orvelanto";
    ld.left = 480;
    ld.fore_color = 0x00FFFFFF;
    ld.font.points = 14.25;
    // The label sits 480 twips, 32 pixels, from the picture's left, which is where the ink is
    // looked for below.
    Label label(picture, ld);

    Display* dpy = other_client();
    const Window host = unmanaged_window(dpy, 100, 100, 200, 150, 0xFFFFFF);

    form.Load();
    // The form's scale is twips, so 200 * 15 x 150 * 15 makes the picture exactly the host's 200 x
    // 150 pixels.
    picture.Move(0, 0, 200 * 15, 150 * 15);
    win32::SetParent(picture.hWnd(), static_cast<HWND>(host));
    xharness::Image img;
    int ink = 0;
    ASSERT_TRUE(pump_until([&] {
        img = xharness::grab(dpy, host, 0, 0, 200, 150);
        // The host is white, so a black pixel at 100, 140 shows the picture has painted over it;
        // then the label's white text must give over 20 non-black pixels in the first 20 rows from
        // x 32.
        if (img.empty() || img.at(100, 140) != 0) return false;
        ink = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 32; x < 120; ++x) ink += img.at(x, y) != 0;
        return ink > 20;
    })) << "ink " << ink;
    // Reparenting does not show the form.
    EXPECT_FALSE(form.Visible());
    // The host destroys its window, and the picture's window goes with it; unloading stays clean.
    XDestroyWindow(dpy, host);
    XSync(dpy, False);
    // The toolkit sees the window gone only after pumping.
    ASSERT_TRUE(pump_until([&] { return !win32::IsWindow(picture.hWnd()); }));
    form.Unload();
    // No Resize or Activate: the form was never shown.
    EXPECT_EQ(joined(log), "F Load; F Unload; F Terminate; ");
}

// ---- Timers -----------------------------------------------------------------------------------------

TEST(Timers, EnabledTimersTickAndDisabledOnesDoNot) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test timers", 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureBox picture(form, box(0, 0, 10, 10));
    Timer running(form, 20, true);
    Timer disabled(form, 20, false);
    // A zero interval never ticks, even when enabled.
    Timer no_interval(form, 0, true);
    Timer on_picture(picture, 30, true);
    int ticks[4] = {0, 0, 0, 0};
    running.on_timer = [&] { ++ticks[0]; };
    disabled.on_timer = [&] { ++ticks[1]; };
    no_interval.on_timer = [&] { ++ticks[2]; };
    on_picture.on_timer = [&] { ++ticks[3]; };
    // Pumping before Load: no timer may tick before its form is loaded.
    pump_for(100);
    EXPECT_EQ(ticks[0], 0) << "no tick before the form is loaded";
    form.Load();  // hidden forms tick too
    ASSERT_TRUE(pump_until([&] { return ticks[0] >= 5 && ticks[3] >= 3; }));
    EXPECT_EQ(ticks[1], 0);
    EXPECT_EQ(ticks[2], 0);

    running.set_Enabled(false);
    // Read right after disabling, with no pumping between, so no tick can come in between.
    const int stopped_at = ticks[0];
    disabled.set_Enabled(true);
    ASSERT_TRUE(pump_until([&] { return ticks[1] >= 3; }));
    EXPECT_EQ(ticks[0], stopped_at);

    form.Unload();
    // The sum of the two timers still running at Unload; neither may tick after it, the picture's
    // timer included.
    const int after_unload = ticks[1] + ticks[3];
    pump_for(200);
    EXPECT_EQ(ticks[1] + ticks[3], after_unload) << "timers stop with their form";
}

// ---- Application, command line, message box ----------------------------------------------------------

TEST(Application, CommandLineFolderAndName) {
    // Writable arrays, as argv entries are char*.
    char prog[] = "/opt/x/orvelanto";
    char a1[] = "/P";
    char a2[] = "1234";
    char* argv[] = {prog, a1, a2};
    // Command() joins the arguments after the program name with single spaces; with the program
    // name alone it is empty.
    set_command_line(3, argv);
    EXPECT_EQ(Command(), "/P 1234");
    set_command_line(1, argv);
    EXPECT_EQ(Command(), "");

    char self[4096] = {};
    // readlink does not terminate its result, so the buffer is zeroed and one byte is kept free.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string path = self;
    // Path is the running executable's folder without a trailing slash, not the folder of the
    // program name given to set_command_line.
    EXPECT_EQ(App.Path(), path.substr(0, path.rfind('/')));
    // EXEName is the executable's file name alone, with no folder.
    EXPECT_EQ(App.EXEName(), "toolkit_forms_test");
    // The caption MsgBox falls back to when given an empty title, as the next test shows.
    EXPECT_EQ(App.Title, "Orvelanto");
}

// What the fake box was last called with.
struct BoxCall {
    std::string text, caption;
    win32::UINT type = 0;
};
BoxCall g_box;
// Takes the backend's MessageBoxA place for the test: records its arguments and answers IDOK,
// which is 1.
int fake_message_box(HWND, const char* text, const char* caption, win32::UINT type) {
    g_box = {text, caption, type};
    return win32::IDOK;
}

TEST(Application, MsgBoxTitleDefaultsToTheApplicationTitle) {
    // fake_message_box sits in the backend's MessageBoxA slot while fake is alive.
    platform::ScopedOverride fake(&platform::Backend::MessageBoxA, &fake_message_box);
    struct Case {
        const char* title;
        int buttons;
        const char* caption;
    };
    // An empty title falls back to App.Title, a given one is passed as is, and the buttons value
    // goes through unchanged as the box type.
    for (const Case& c : {Case{"", 16, "Orvelanto"}, Case{"Fatal Error In Orvelanto", 0, "Fatal Error In Orvelanto"}}) {
        EXPECT_EQ(MsgBox("text", c.buttons, c.title), 1);
        EXPECT_EQ(g_box.text, "text");
        EXPECT_EQ(g_box.caption, c.caption);
        EXPECT_EQ(g_box.type, static_cast<win32::UINT>(c.buttons));
    }
}

// ---- In a process of its own ------------------------------------------------------------------------

std::string probe_path() { return xharness::build_dir() + "/tests/forms_probe"; }

// status stays -1 unless wait_exit fills it.
struct ProbeRun {
    int status = -1;
    std::string output;
};

// Starts forms_probe with the mode as its one argument and DISPLAY naming the given server; a
// failed wait is reported with the mode, and the run still comes back with whatever output was
// gathered.
ProbeRun run_probe(const std::string& mode, const std::string& display) {
    xharness::Child child({probe_path(), mode}, {{"DISPLAY", display}});
    ProbeRun run;
    EXPECT_TRUE(child.wait_exit(30000, &run.status)) << mode;
    run.output = child.output();
    return run;
}

// The probe reads the DPI at start-up, so each case starts its own server and a fresh process:
// twips per pixel are 1440 / dpi, 15 at 96, 12 at 120, 10 at 144; an unset Xft.dpi behaves as 96.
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
        // A server of its own for each case, gone at the end of the iteration; the shared server
        // is not touched.
        xharness::Xvfb server(640, 480);
        if (c.dpi != 0) server.set_xft_dpi(c.dpi);
        const ProbeRun run = run_probe("screen", server.display_name());
        EXPECT_EQ(run.status, 0) << run.output;
        // load comes from Show, then the screen line, then unload and terminate from Unload.
        EXPECT_EQ(run.output, std::string("load\n") + c.expect + "\nunload\nterminate\n") << "dpi " << c.dpi;
    }
}

// Exit status 1 with "load" first, then exactly one more line, and Show never returns to print
// after show.
TEST(Ending, AnErrorReachingAnEventEndsTheProcessWithOneLine) {
    const ProbeRun run = run_probe("error-in-load", g_xvfb->display_name());
    EXPECT_EQ(run.status, 1);
    // "load" from the handler, then exactly one line about the error; nothing after it ran.
    ASSERT_EQ(run.output.rfind("load\n", 0), 0u) << run.output;
    // 5 is the length of "load\n".
    const std::string rest = run.output.substr(5);
    EXPECT_FALSE(rest.empty());
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << rest;
    EXPECT_EQ(rest.find("after show"), std::string::npos);
}

// The probe would return the loop's result plus 100, so status 0 shows End ended the process
// itself, before a second tick.
TEST(Ending, EndStopsAtOnceWithoutFurtherEvents) {
    const ProbeRun run = run_probe("end-in-timer", g_xvfb->display_name());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "load\ntick 1\n");
}

// Unloading the last form ends the loop with 0 after Unload and Terminate; with no form ever
// loaded the loop returns 0 at once.
TEST(Ending, TheLoopEndsWithTheLastFormOrAtOnceWithoutOne) {
    ProbeRun run = run_probe("last-unload", g_xvfb->display_name());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "load\nunload\nterminate\nloop returned 0\n");
    run = run_probe("nothing", g_xvfb->display_name());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "loop returned 0\n");
}

}  // namespace
