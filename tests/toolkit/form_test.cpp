// Forms: load, show, sizes, activation, unload, the task list entry, the first focus.
#include "tests/toolkit/forms_fixture.h"

namespace forms_test {
namespace {

// ---- Load, Show, events -------------------------------------------------------------------------------

TEST(FormLoad, StaysHiddenRunsLoadOnceAndIsFoundByTitle) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test hidden form", 0, ScaleMode::Twips, 3000, 1500), log);
    form.Load();
    // A second Load on a form that is already loaded raises no second Load event, so the log holds
    // exactly one entry.
    form.Load();
    EXPECT_EQ(joined(log), "F Load; ");
    ASSERT_TRUE(form.is_loaded());
    EXPECT_FALSE(form.Visible());
    const HWND hwnd = form.hWnd();
    ASSERT_NE(hwnd, 0);
    // Loading creates the window, but it stays hidden until Show, and the window system agrees
    // with Visible().
    EXPECT_FALSE(win32::IsWindowVisible(hwnd));
    // A lookup by title finds the window even though it was never shown.
    EXPECT_EQ(win32::FindWindowA(nullptr, "forms test hidden form"), hwnd);
    // Another client sees the hidden window by its title too.
    EXPECT_EQ(xharness::find_window_by_title(other_client(), "forms test hidden form"), static_cast<Window>(hwnd));
    EXPECT_FALSE(xharness::is_viewable(other_client(), static_cast<Window>(hwnd)));
    form.Unload();
    // Unload destroys the window, so the same title lookup now finds nothing.
    EXPECT_EQ(win32::FindWindowA(nullptr, "forms test hidden form"), 0);
}

TEST(FormLoad, CaptionAndIconReachTheWindow) {
    std::vector<std::string> log;
    FormDesign d = design("forms test caption", 1, ScaleMode::Twips, 3000, 1500);
    // The six bytes are two pixels in blue, green, red order, so pixel 0 (0x10, 0x20, 0x30)
    // becomes the opaque ARGB value 0xFF302010 in the expected property.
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
        // At most 16 longs are read, which covers the width, the height and the two pixel values
        // of this icon.
        if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 16, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            // Format-32 items come as longs; only their low 32 bits are the property's.
            for (unsigned long i = 0; i < count; ++i)
                values.push_back(reinterpret_cast<unsigned long*>(data)[i] & 0xFFFFFFFFul);
            XFree(data);
        }
        return values;
    };
    std::vector<unsigned long> icon;
    // The property reaches the other client only after the server has processed the request, so
    // the read is retried while messages are pumped.
    pump_until([&] { return !(icon = read_icon()).empty(); });
    // The expected _NET_WM_ICON layout is the width and height followed by one ARGB value per
    // pixel.
    EXPECT_EQ(icon, (std::vector<unsigned long>{2, 1, 0xFF302010, 0xFF605040}));
    form.set_Caption("forms test caption changed");
    // A caption set after loading is also seen by the other client, once the change has passed
    // through the server.
    EXPECT_TRUE(pump_until([&] { return xharness::window_title(dpy, window) == "forms test caption changed"; }));
    form.Unload();
}

TEST(FormLoad, ReadingTheWindowHandleLoadsTheForm) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test handle", 0, ScaleMode::Twips, 3000, 1500), log);
    EXPECT_FALSE(form.is_loaded());
    // Reading hWnd on an unloaded form loads it, so the Load event fires here.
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
    // Google Test uses this to print the parameter by its case name.
    friend void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }
};

class FormShow : public ::testing::TestWithParam<ShowCase> {};

TEST_P(FormShow, RaisesResizeThenActivateWithTheNewScaleSize) {
    const ShowCase& c = GetParam();
    std::vector<std::string> log;
    // 3000 x 1500 twips = 200 x 100 pixels at 15 twips a pixel.
    LogForm form("F", design(std::string("forms test show ") + c.name, c.border_style, c.scale, 3000, 1500, 600, 450),
                 log);
    form.Show();
    ASSERT_TRUE(pump_until([&] { return contains(log, "F Activate"); })) << joined(log);
    // The order is always Load, then Resize, then Activate, and Resize reports the client size in
    // the form's own scale: 200x100 in pixels or 3000x1500 in twips.
    EXPECT_EQ(joined(log), std::string("F Load; F ") + c.resize + "; F Activate; ");
    EXPECT_TRUE(form.Visible());
    EXPECT_TRUE(xharness::is_viewable(other_client(), static_cast<Window>(form.hWnd())));
    win32::RECT r;
    ASSERT_TRUE(win32::GetClientRect(form.hWnd(), &r));
    // The 3000 x 1500 twip design becomes a 200 x 100 pixel client area whatever the border style.
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 100);
    // Width, Height and Left stay in twips whatever ScaleMode is, and they match the design
    // values.
    EXPECT_FLOAT_EQ(form.Width(), 3000);
    EXPECT_FLOAT_EQ(form.Height(), 1500);
    EXPECT_FLOAT_EQ(form.Left(), 600);
    form.Unload();
}

// Each case pairs a border style with a scale mode, and the expected Resize text changes only with
// the scale mode.
INSTANTIATE_TEST_SUITE_P(Table, FormShow,
                         ::testing::Values(ShowCase{"popup pixels", 0, ScaleMode::Pixels, "Resize 200x100"},
                                           ShowCase{"popup twips", 0, ScaleMode::Twips, "Resize 3000x1500"},
                                           ShowCase{"fixed twips", 1, ScaleMode::Twips, "Resize 3000x1500"},
                                           ShowCase{"sizable pixels", 2, ScaleMode::Pixels, "Resize 200x100"}),
                         case_name<ShowCase>);

TEST(FormShow, MaximizedCoversTheScreenAndResizeSeesItsSize) {
    std::vector<std::string> log;
    FormDesign d = design("forms test maximized", 0, ScaleMode::Pixels, 3000, 1500);
    d.maximized = true;
    LogForm form("F", d, log);
    form.Show();
    ASSERT_TRUE(pump_until([&] { return contains(log, "F Activate"); })) << joined(log);
    // A maximized form fills the 640 x 480 screen the fixture starts, and Resize sees that size
    // rather than the 200 x 100 design size.
    EXPECT_EQ(joined(log), "F Load; F Resize 640x480; F Activate; ");
    // 640 pixels at 15 twips a pixel gives a Width of 9600 twips.
    EXPECT_FLOAT_EQ(form.Width(), 640 * 15);
    form.Unload();
}

TEST(FormShow, CentredOnTheScreen) {
    std::vector<std::string> log;
    FormDesign d = design("forms test centred", 0, ScaleMode::Twips, 3000, 1500, 0, 0);
    d.center_on_screen = true;
    LogForm form("F", d, log);
    form.Show();
    // Centring puts the 200 x 100 window at (640 - 200) / 2 = 220 and (480 - 100) / 2 = 190
    // pixels, which is 3300 and 2850 twips.
    EXPECT_FLOAT_EQ(form.Left(), (640 - 200) / 2 * 15);
    EXPECT_FLOAT_EQ(form.Top(), (480 - 100) / 2 * 15);
    win32::RECT r;
    ASSERT_TRUE(win32::GetWindowRect(form.hWnd(), &r));
    // Border style 0 adds no frame, so the window rectangle starts at the same 220, 190 pixels.
    EXPECT_EQ(r.left, 220);
    EXPECT_EQ(r.top, 190);
    form.Unload();
}

TEST(FormSize, ResizeFollowsMovesAndKeepsAZeroSize) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test sizes", 0, ScaleMode::Pixels, 3000, 1500), log);
    form.Load();
    // Before the first show, size changes raise no Resize.
    form.set_Height(0);
    form.set_Width(0);
    EXPECT_FLOAT_EQ(form.ScaleWidth(), 0);
    EXPECT_FLOAT_EQ(form.ScaleHeight(), 0);
    // Move takes twips even with a pixel scale, so 4500 x 3000 means 300 x 200 pixels.
    form.Move(0, 0, 4500, 3000);
    EXPECT_EQ(joined(log), "F Load; ");
    form.Show();
    ASSERT_TRUE(pump_until([&] { return contains(log, "F Activate"); })) << joined(log);
    log.clear();
    // Once the form is shown, each size change raises Resize at once: 6000 twips / 15 = 400 pixels
    // wide, with the 200 pixel height left by Move.
    form.set_Width(6000);
    EXPECT_EQ(joined(log), "F Resize 400x200; ");
    form.set_Height(0);
    EXPECT_EQ(joined(log), "F Resize 400x200; F Resize 400x0; ");
    // Height reports the 0 the program set, even though the window cannot be zero high.
    EXPECT_FLOAT_EQ(form.Height(), 0);
    // The window itself keeps one row, and its size message changes nothing the program set.
    pump_past_server();
    EXPECT_EQ(joined(log), "F Resize 400x200; F Resize 400x0; ");
    win32::RECT r;
    ASSERT_TRUE(win32::GetClientRect(form.hWnd(), &r));
    EXPECT_EQ(r.right - r.left, 400);
    // The window keeps a single row of client area, while the form's own sizes stay at 400 x 0.
    EXPECT_EQ(r.bottom - r.top, 1);

    // Sized from outside (a window manager, the user): Resize sees the new size.
    log.clear();
    // Resizing by 300 x 150 pixels from the other connection is a change the form did not make, so
    // it reaches the form only through the server.
    XResizeWindow(other_client(), static_cast<Window>(form.hWnd()), 300, 150);
    XSync(other_client(), False);
    ASSERT_TRUE(pump_until([&] { return contains(log, "F Resize 300x150"); })) << joined(log);
    // 300 pixels read back as 300 * 15 = 4500 twips.
    EXPECT_FLOAT_EQ(form.Width(), 300 * 15);
    EXPECT_EQ(joined(log), "F Resize 300x150; ");
    form.Unload();
}

TEST(FormActivation, DeactivateOnlyWhenAnotherFormOfOursBecomesActive) {
    std::vector<std::string> log;
    LogForm a("A", design("forms test A", 0, ScaleMode::Pixels, 3000, 1500, 0, 0), log);
    LogForm b("B", design("forms test B", 0, ScaleMode::Pixels, 3000, 1500, 0, 3000), log);
    a.Show();
    ASSERT_TRUE(pump_until([&] { return contains(log, "A Activate"); })) << joined(log);

    // Another client takes the focus: our program has no active window, and A is not deactivated.
    Display* dpy = other_client();
    // An override-redirect window is mapped without a window manager, so focus can be set on it
    // directly.
    const Window other = unmanaged_window(dpy, 300, 300, 50, 50, 0);
    ASSERT_TRUE(xharness::wait_until([&] { return xharness::is_viewable(dpy, other); }));
    XSetInputFocus(dpy, other, RevertToNone, CurrentTime);
    XSync(dpy, False);
    // With the focus in another client's window, none of our windows is active.
    ASSERT_TRUE(pump_until([] { return win32::GetActiveWindow() == 0; }));
    // The server round trip lets any late focus event arrive before the test checks that no
    // Deactivate was logged.
    pump_past_server();
    EXPECT_FALSE(contains(log, "A Deactivate")) << joined(log);

    // Coming back to A is no new activation either.
    XSetInputFocus(dpy, static_cast<Window>(a.hWnd()), RevertToNone, CurrentTime);
    XSync(dpy, False);
    ASSERT_TRUE(pump_until([&] { return win32::GetActiveWindow() == a.hWnd(); }));
    pump_past_server();
    // The log is unchanged since the first show, so getting the focus back raised no second
    // Activate.
    EXPECT_EQ(joined(log), "A Load; A Resize 200x100; A Activate; ");

    // Another form of ours becomes active: A is deactivated, then B activated.
    log.clear();
    b.Show();
    ASSERT_TRUE(pump_until([&] { return contains(log, "B Activate"); })) << joined(log);
    // Switching between our own forms logs A's Deactivate before B's Activate.
    EXPECT_EQ(joined(log), "B Load; B Resize 200x100; A Deactivate; B Activate; ");
    XDestroyWindow(dpy, other);
    XSync(dpy, False);
    a.Unload();
    b.Unload();
}

TEST(FormUnload, CancelKeepsTheFormAndCloseUnloads) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test unload", 1, ScaleMode::Twips, 3000, 1500), log);
    // Only the first unload request is refused: the callback sets cancel while the counter is
    // still 1, then decrements it, so the second request goes through.
    int refusals = 1;
    form.on_unload = [&](std::int16_t& cancel) {
        if (refusals-- > 0) cancel = -1;
    };
    form.Show();
    const HWND hwnd = form.hWnd();
    // The refused Unload leaves the form loaded and its window alive.
    form.Unload();
    EXPECT_TRUE(form.is_loaded());
    EXPECT_TRUE(win32::IsWindow(hwnd));
    log.clear();
    // The close box: the window system's close request reaches the form as WM_CLOSE.
    win32::PostMessageA(hwnd, win32::WM_CLOSE, 0, 0);
    ASSERT_TRUE(pump_until([&] { return !form.is_loaded(); }));
    // A close request that is not refused logs Unload and then Terminate, and destroys the window.
    EXPECT_EQ(joined(log), "F Unload; F Terminate; ");
    EXPECT_FALSE(win32::IsWindow(hwnd));
}

TEST(FormUnload, UnloadingTheLastFormEndsTheMessageLoop) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test last", 0, ScaleMode::Twips, 3000, 1500), log);
    Timer timer(form, 20, true);
    // The timer unloads the form from inside the running message loop, which then ends on its own.
    timer.on_timer = [&] { form.Unload(); };
    form.Show();
    // run_message_loop returns 0 once no form is loaded.
    EXPECT_EQ(run_message_loop(), 0);
    EXPECT_FALSE(form.is_loaded());
    EXPECT_TRUE(contains(log, "F Terminate")) << joined(log);
    // With no form loaded the loop has nothing to wait for.
    EXPECT_EQ(run_message_loop(), 0);
}

TEST(FormTaskList, HiddenEntryOnEveryWindowNowAndLater) {
    std::vector<std::string> log;
    FormDesign listed = design("forms test listed", 1, ScaleMode::Twips, 3000, 1500);
    LogForm first("A", listed, log);
    LogForm second("B", listed, log);
    FormDesign unlisted = listed;
    unlisted.show_in_taskbar = false;
    LogForm third("C", unlisted, log);
    // A form is kept out of the task list by marking its window as a tool window.
    auto tool = [](Form& f) {
        return (static_cast<win32::DWORD>(win32::GetWindowLongA(f.hWnd(), win32::GWL_EXSTYLE)) &
                win32::WS_EX_TOOLWINDOW) != 0;
    };
    first.Load();
    third.Load();
    EXPECT_FALSE(tool(first));
    // The third form turns off its own task list entry through its design.
    EXPECT_TRUE(tool(third));
    // Hiding the application's task entry marks every form already loaded as a tool window.
    App.set_TaskVisible(false);
    EXPECT_TRUE(tool(first));
    // A form loaded while the entry is hidden is marked as a tool window at load time.
    second.Load();
    EXPECT_TRUE(tool(second));
    // Showing the entry again clears the mark on the listed forms, while the third form keeps the
    // setting from its design.
    App.set_TaskVisible(true);
    EXPECT_FALSE(tool(first));
    EXPECT_FALSE(tool(second));
    EXPECT_TRUE(tool(third));
    first.Unload();
    second.Unload();
    third.Unload();
}

TEST(PictureFocus, ShowFocusesTheFirstVisibleControlInTabOrder) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test focus", 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureDesign pd = box(0, 0, 50, 50);
    pd.tab_index = 2;
    PictureBox late(form, pd);
    pd.tab_index = 0;
    pd.visible = false;
    // This picture has the lowest tab index, 0, but it is invisible, so Show must skip it.
    PictureBox hidden(form, pd);
    pd.tab_index = 1;
    pd.visible = true;
    PictureBox first(form, pd);
    form.Show();
    // Show focuses the visible control with the lowest tab index, which is tab index 1.
    EXPECT_EQ(win32::GetFocus(), first.hWnd());
    hidden.SetFocus();  // ignored while hidden
    EXPECT_EQ(win32::GetFocus(), first.hWnd());
    // A visible control takes the focus on request even though it comes later in tab order.
    late.SetFocus();
    EXPECT_EQ(win32::GetFocus(), late.hWnd());
    form.Unload();
}

// A picture inside a hidden picture (itself inside a visible one) shows nothing and takes no focus; once
// every picture around it shows, it does.
TEST(PictureFocus, SetFocusIsIgnoredWhileAPictureAroundTheControlIsHidden) {
    std::vector<std::string> log;
    LogForm form("F", design("forms test nested focus", 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureBox outer(form, box(0, 0, 100, 100));
    PictureDesign pd = box(10, 10, 60, 60);
    pd.visible = false;
    PictureBox middle(outer, pd);
    PictureBox inner(middle, box(5, 5, 20, 20));
    form.Show();
    pump_past_server();
    // The focus at this point is kept so the test can show that the ignored request changed
    // nothing.
    const HWND before = win32::GetFocus();
    // Inner itself is visible, but middle, one of the pictures around it, is hidden, so this
    // request is dropped.
    inner.SetFocus();
    middle.set_Visible(true);
    pump_past_server();
    // Showing middle afterwards does not replay the request that was dropped earlier.
    EXPECT_EQ(win32::GetFocus(), before) << "asked while the picture it lies in was hidden";
    inner.SetFocus();
    // With every picture around it visible, the same request now moves the focus.
    EXPECT_EQ(win32::GetFocus(), inner.hWnd());
    form.Unload();
}

}  // namespace
}  // namespace forms_test
