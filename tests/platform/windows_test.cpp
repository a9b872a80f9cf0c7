// Windows across processes: search by title, window procedures and their replacement, reparenting into
// another process's window, WM_CLOSE from another process, a host that destroys its window, bad handles.
#include "platform_fixture.h"
#include "tests/support/stacking.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

#include "platform/x11_internal.h"

namespace platform_test {
namespace {

// Asks the X server for the window's parent with XQueryTree and frees the child list the call also
// hands back. It returns 0 when the query fails, and no real window has that id, so a comparison
// with the host's window then fails instead of passing.
Window x_parent_of(Display* dpy, HWND hwnd) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, static_cast<Window>(hwnd), &root, &parent, &children, &n)) return 0;
    if (children != nullptr) XFree(children);
    return parent;
}

// Our two hidden windows are looked up from a separate finder process, which must report the very
// handle we hold. Then the reverse is checked: another process's hidden window is found from here
// by its full title. An unknown title, a prefix of a real title and a child window's title each
// give 0.
TEST_F(Platform, FindWindowSeesHiddenTopLevelWindowsOfEveryProcess) {
    // Ours, never shown, framed and frameless: another process finds both.
    const HWND framed = make_window("platform test framed", WS_CAPTION | WS_SYSMENU, 0, 0, 100, 80);
    const HWND frameless = make_window("platform test frameless", WS_POPUP, 0, 0, 100, 80);
    // Each pair starts its own finder, with the title passed as an argument.
    for (auto [hwnd, title] :
         {std::pair{framed, "platform test framed"}, std::pair{frameless, "platform test frameless"}}) {
        // The finder prints the handle it found under "found", and wait_value reads it back for
        // comparison with ours.
        auto finder = peer({"find", title});
        EXPECT_EQ(Platform::wait_value(*finder, "found"), hwnd) << title;
        // The finder must exit within 20000 ms before the next title is searched.
        EXPECT_TRUE(finder->wait_exit(20000));
    }

    // Another process's hidden window, with a title that is not Latin-1.
    const std::string title = "peer hidden Önizleme ğış";
    // The peer creates a hidden window and reports its handle under "ready". 0 means no window
    // came, and the peer's output is printed with the failure.
    auto hidden = peer({"hidden", title});
    const HWND theirs = static_cast<HWND>(wait_value(*hidden, "ready"));
    ASSERT_NE(theirs, 0) << hidden->output();
    EXPECT_EQ(FindWindowA(nullptr, title.c_str()), theirs);
    char text[64] = {};
    // The count is in bytes of UTF-8, not letters: Ö, ğ, ı and ş take two bytes each, so the 24
    // letters are 28 bytes. That fits the 64-byte buffer, so nothing is cut off.
    EXPECT_EQ(GetWindowTextA(theirs, text, sizeof text), static_cast<int>(title.size()));
    EXPECT_EQ(std::string(text), title);

    EXPECT_EQ(FindWindowA(nullptr, "no window has this title"), 0);
    EXPECT_EQ(FindWindowA(nullptr, "peer hidden"), 0) << "a prefix is no match";
    // Child windows are not top-level windows.
    make_window("platform test child", WS_CHILD, 0, 0, 10, 10, framed);
    EXPECT_EQ(FindWindowA(nullptr, "platform test child"), 0);
}

// Windows made by a plain X client: a frame as a window manager makes it, holding a client window with
// WM_STATE, and top-level windows named by only one of the two title properties.
TEST_F(Platform, FindWindowLooksInsideFramesAndReadsEitherTitle) {
    Display* dpy = x();
    const Window root = DefaultRootWindow(dpy);
    // The frame has no title itself. Only the client inside carries a name and WM_STATE, so a
    // match has to look one level down into the frame.
    const Window frame = XCreateSimpleWindow(dpy, root, 0, 0, 100, 100, 0, 0, 0);
    const Window client = XCreateSimpleWindow(dpy, frame, 0, 20, 100, 80, 0, 0, 0);
    XStoreName(dpy, client, "framed client");
    const Atom wm_state = XInternAtom(dpy, "WM_STATE", False);
    // WM_STATE holds two 32-bit items: the state, 1 being NormalState in the ICCCM, and an icon
    // window, 0 for none.
    long state[2] = {1, 0};
    XChangeProperty(dpy, client, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
    // old_style is named only through WM_NAME, by XStoreName. new_style is named only through
    // _NET_WM_NAME as UTF8_STRING.
    const Window old_style = XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0);
    XStoreName(dpy, old_style, "Caf\xe9 latin-1");  // STRING is Latin-1
    const Window new_style = XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0);
    const std::string utf8 = "yalnız _NET_WM_NAME";
    XChangeProperty(dpy, new_style, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    // The windows and their properties must all be on the server before FindWindowA looks for
    // them.
    XSync(dpy, False);

    EXPECT_EQ(FindWindowA(nullptr, "framed client"), static_cast<HWND>(client));
    // The property holds the single byte 0xE9, while the search text is UTF-8 "Café". A match
    // therefore needs the STRING title read as Latin-1 characters, not compared byte for byte.
    EXPECT_EQ(FindWindowA(nullptr, "Café latin-1"), static_cast<HWND>(old_style));
    EXPECT_EQ(FindWindowA(nullptr, utf8.c_str()), static_cast<HWND>(new_style));
    // A window that vanishes is simply not found, with nothing printed.
    XDestroyWindow(dpy, frame);
    XSync(dpy, False);
    StderrCapture capture;
    // Whatever the lookup writes to standard error is checked to be empty just below.
    EXPECT_EQ(FindWindowA(nullptr, "framed client"), 0);
    EXPECT_EQ(capture.text(), "");
    XDestroyWindow(dpy, old_style);
    XDestroyWindow(dpy, new_style);
    XSync(dpy, False);
}

// A framed window without WS_THICKFRAME asks for a fixed size: its minimum and maximum both equal
// the created 300 by 200. With WS_THICKFRAME no maximum is asked for. It also lists
// WM_DELETE_WINDOW among its protocols and sets a class hint.
TEST_F(Platform, FramedWindowAsksTheWindowManagerForAFixedSizeAndTheCloseRequest) {
    const HWND hwnd = make_window("framed", WS_CAPTION | WS_SYSMENU, 10, 10, 300, 200);
    const HWND sizable = make_window("sizable", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 10, 10, 300, 200);
    Display* dpy = x();
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(dpy, static_cast<Window>(hwnd), &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 300);
    EXPECT_EQ(hints.max_width, 300);
    EXPECT_EQ(hints.max_height, 200);
    ASSERT_TRUE(XGetWMNormalHints(dpy, static_cast<Window>(sizable), &hints, &supplied));
    // hints was filled by the first call, but XGetWMNormalHints overwrites flags, so this flag
    // reflects only the sizable window.
    EXPECT_FALSE(hints.flags & PMaxSize);
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(dpy, static_cast<Window>(hwnd), &protocols, &count));
    const Atom delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    // std::find returns protocols + count when the atom is absent.
    EXPECT_NE(std::find(protocols, protocols + count, delete_window), protocols + count);
    XFree(protocols);
    XClassHint class_hint{};
    ASSERT_TRUE(XGetClassHint(dpy, static_cast<Window>(hwnd), &class_hint));
    EXPECT_STREQ(class_hint.res_name, "platform_test");
    // XGetClassHint allocates both strings, and each must be released with XFree.
    XFree(class_hint.res_name);
    XFree(class_hint.res_class);

    // The window manager's close request arrives as WM_CLOSE; the default procedure destroys the window.
    XEvent ev{};
    // This builds the client message a window manager sends for a close request: WM_PROTOCOLS as
    // its type, and the protocol atom in the first 32-bit item.
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<Window>(hwnd);
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(delete_window);
    XSendEvent(dpy, static_cast<Window>(hwnd), False, NoEventMask, &ev);
    XSync(dpy, False);
    // WM_NCDESTROY is the last message a window receives, so once it is seen, WM_CLOSE and the
    // destruction it started have both finished.
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_NCDESTROY, hwnd) == 1; }));
    EXPECT_EQ(recorded.count(WM_CLOSE, hwnd), 1);
    EXPECT_EQ(IsWindow(hwnd), FALSE);
}

TEST_F(Platform, LogicalDpiComesFromXftDpi) {
    Display* dpy = x();
    const Atom resources = XInternAtom(dpy, "RESOURCE_MANAGER", False);
    struct Case {
        const char* text;  // null: no resources at all
        int dpi;
    };
    // 143.6 rounds to 144. A value that is not a number, resources without Xft.dpi, and no
    // resources at all each give 96.
    const Case cases[] = {
        {nullptr, 96},           {"Xft.dpi:\t120\n", 120},     {"Xft.antialias: 1\nXft.dpi: 143.6\n", 144},
        {"Xft.dpi: lots\n", 96}, {"*.background: grey\n", 96},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the resource text being tried.
        SCOPED_TRACE(c.text ? c.text : "(none)");
        if (c.text != nullptr) {
            XChangeProperty(dpy, DefaultRootWindow(dpy), resources, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(c.text), static_cast<int>(std::strlen(c.text)));
        } else {
            XDeleteProperty(dpy, DefaultRootWindow(dpy), resources);
        }
        XSync(dpy, False);
        // A fresh peer for each case reads the root's RESOURCE_MANAGER as it stands then, and
        // prints the horizontal and vertical DPI, which must be equal.
        auto child = peer({"dpi"});
        EXPECT_TRUE(child->wait_exit(20000));
        EXPECT_EQ(child->output(), "dpi " + std::to_string(c.dpi) + " " + std::to_string(c.dpi) + "\n");
    }
    // The property is removed so later tests start without resources.
    XDeleteProperty(dpy, DefaultRootWindow(dpy), resources);
    XSync(dpy, False);
}

TEST_F(Platform, WindowTextTruncatesToTheBuffer) {
    const HWND hwnd = make_window("abcdef", WS_POPUP, 0, 0, 10, 10);
    // The 'x' fill shows that the terminator is written: 3 letters plus the terminating zero fill
    // the 4 bytes.
    char text[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(SetWindowTextA(hwnd, "Orvelanto Ekran Koruyucusu"), TRUE);
    // Renaming must replace the old title in lookups, not add a second one.
    EXPECT_EQ(FindWindowA(nullptr, "Orvelanto Ekran Koruyucusu"), hwnd);
    EXPECT_EQ(FindWindowA(nullptr, "abcdef"), 0);
}

// A subclass procedure that records, then passes everything on to the procedure it replaced.
LONG saved_proc = 0;
// The hooks add every message they see here, apart from recorded, which answering_proc fills.
// Comparing the two counts shows whether a message passed the hook, reached the procedure behind
// it, or both.
Recorder hooked;
// Whatever the replaced procedure returns, hook_proc returns unchanged, so the caller cannot tell
// the hook is there.
LRESULT hook_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    hooked.add(h, m, w, l);
    return CallWindowProcA(saved_proc, h, m, w, l);
}
// It answers 77 to WM_USER, so the test can see that procedure's result travel back out through
// the hook.
LRESULT answering_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    recorded.add(h, m, w, l);
    return m == WM_USER ? 77 : DefWindowProcA(h, m, w, l);
}

TEST_F(Platform, ReplacedProcedureChainsToThePreviousOne) {
    hooked.clear();
    const HWND hwnd = make_window("subclass", WS_POPUP, 0, 0, 10, 10, 0, answering_proc);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_WNDPROC), ProcHandle(answering_proc));
    // The same procedure must always map to the same handle, or comparing handles read back from a
    // window would be meaningless.
    EXPECT_EQ(ProcHandle(hook_proc), ProcHandle(hook_proc)) << "one handle per procedure";
    EXPECT_NE(ProcHandle(hook_proc), ProcHandle(answering_proc));

    // SetWindowLongA returns the handle it replaced. hook_proc chains through saved_proc, so
    // saved_proc must hold that handle before any message is sent to the window.
    saved_proc = SetWindowLongA(hwnd, GWL_WNDPROC, ProcHandle(hook_proc));
    EXPECT_EQ(saved_proc, ProcHandle(answering_proc));
    // SendMessageA calls hook_proc, which records the message and calls answering_proc through
    // saved_proc. Its 77 comes back to the caller.
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 5, 6), 77) << "the previous procedure's result comes back";
    ASSERT_EQ(hooked.count(WM_USER), 1);
    ASSERT_EQ(recorded.count(WM_USER), 1);
    EXPECT_EQ(recorded.of(WM_USER)[0].wParam, 5);
    EXPECT_EQ(recorded.of(WM_USER)[0].lParam, 6);

    // Restoring saved_proc returns the hook's handle. From then on messages reach answering_proc
    // directly, so hooked stays at 1 while recorded reaches 2.
    EXPECT_EQ(SetWindowLongA(hwnd, GWL_WNDPROC, saved_proc), ProcHandle(hook_proc));
    SendMessageA(hwnd, WM_USER, 0, 0);
    EXPECT_EQ(hooked.count(WM_USER), 1) << "the hook is gone";
    EXPECT_EQ(recorded.count(WM_USER), 2);

    // A handle that names no procedure is refused and changes nothing.
    EXPECT_EQ(SetWindowLongA(hwnd, GWL_WNDPROC, 12345), 0);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_WNDPROC), ProcHandle(answering_proc));
    // Calling through handle 0 or through the refused handle runs no procedure and gives 0.
    EXPECT_EQ(CallWindowProcA(0, hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(CallWindowProcA(12345, hwnd, WM_USER, 0, 0), 0);
}

// The preview's hook: WM_CLOSE takes the picture back onto its own hidden form and goes no further.
HWND preview_form = 0;
// WM_CLOSE is taken back onto preview_form and not passed on, so no procedure behind the hook ever
// gets to destroy the picture. Every other message chains through saved_proc.
LRESULT preview_hook(HWND h, UINT m, WPARAM w, LPARAM l) {
    hooked.add(h, m, w, l);
    if (m == WM_CLOSE) {
        SetParent(h, preview_form);
        return 0;
    }
    return CallWindowProcA(saved_proc, h, m, w, l);
}

// The fixture starts a host process with a 240 by 180 window, and makes a picture as a child of a
// hidden form of ours. Each test later moves the picture into the host's window with attach.
class Preview : public Platform {
protected:
    void SetUp() override {
        Platform::SetUp();
        hooked.clear();
        host_ = peer({"host", "240", "180"});
        host_window_ = static_cast<HWND>(wait_value(*host_, "host"));
        ASSERT_NE(host_window_, 0) << host_->output();
        preview_form = make_window("platform preview form", WS_POPUP, 0, 0, 100, 100);
        picture_ = make_window(nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, preview_form);
        // The replaced procedure must be recording_proc, so the messages preview_hook passes on
        // land in recorded.
        saved_proc = SetWindowLongA(picture_, GWL_WNDPROC, ProcHandle(preview_hook));
        ASSERT_EQ(saved_proc, ProcHandle(recording_proc));
    }
    void attach() {
        RECT rc{-1, -1, -1, -1};
        // The host was asked for 240 by 180, and its client rectangle must report exactly that,
        // starting at (0, 0).
        ASSERT_EQ(GetClientRect(host_window_, &rc), TRUE);
        EXPECT_EQ(rc.left, 0);
        EXPECT_EQ(rc.top, 0);
        EXPECT_EQ(rc.right, 240);
        EXPECT_EQ(rc.bottom, 180);
        MoveWindow(picture_, 0, 0, rc.right, rc.bottom, TRUE);
        // SetParent returns the previous parent, the form the picture is lent from.
        EXPECT_EQ(SetParent(picture_, host_window_), preview_form);
        EXPECT_EQ(GetParent(picture_), host_window_);
        // The X tree must agree with GetParent, so the X window itself now lies inside the other
        // process's window.
        EXPECT_EQ(x_parent_of(x(), picture_), static_cast<Window>(host_window_));
        EXPECT_TRUE(xharness::wait_until([&] { return xharness::is_viewable(x(), picture_); }))
            << "the picture shows inside the host's window";
        RECT mine{};
        EXPECT_EQ(GetWindowRect(picture_, &mine), TRUE);
        RECT host{};
        EXPECT_EQ(GetWindowRect(host_window_, &host), TRUE);
        EXPECT_EQ(mine.left, host.left) << "it keeps its place (0, 0) in the host";
        EXPECT_EQ(mine.top, host.top);
    }
    std::unique_ptr<xharness::Child> host_;
    HWND host_window_ = 0;
    HWND picture_ = 0;
};

// A separate process sends a message to the picture. The hook receives it as WM_CLOSE and moves
// the picture back onto the form. The picture, the form and the host's window all survive.
TEST_F(Preview, CloseFromAnotherProcessReachesTheHookAndTheWindowSurvives) {
    attach();
    // The sender is given the picture's handle as decimal text.
    auto closer = peer({"send", std::to_string(picture_), "16"});
    int status = -1;
    EXPECT_TRUE(closer->wait_exit(20000, &status));
    EXPECT_EQ(status, 0) << closer->output();
    // pump_until keeps handling our messages until the hook has counted one WM_CLOSE.
    ASSERT_TRUE(pump_until([&] { return hooked.count(WM_CLOSE) == 1; }));
    EXPECT_EQ(recorded.count(WM_CLOSE), 0) << "the hook does not pass WM_CLOSE on";
    EXPECT_EQ(IsWindow(picture_), TRUE);
    EXPECT_EQ(GetParent(picture_), preview_form);
    EXPECT_EQ(x_parent_of(x(), picture_), static_cast<Window>(preview_form));
    EXPECT_EQ(recorded.count(WM_DESTROY), 0);
    EXPECT_EQ(IsWindow(host_window_), TRUE);
}

// The host's window is destroyed in the host process. The picture, a child of that window, must
// then be destroyed on our side, getting its last messages through the hook like any other
// message.
TEST_F(Preview, HostDestroyingItsWindowDestroysThePicture) {
    attach();
    auto closer = peer({"send", std::to_string(host_window_), "16"});  // the host's own procedure destroys it
    EXPECT_TRUE(closer->wait_exit(20000));
    // On failure the host's output is shown.
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_NCDESTROY, picture_) == 1; })) << host_->output();
    EXPECT_EQ(IsWindow(host_window_), FALSE);
    EXPECT_EQ(IsWindow(picture_), FALSE);
    // WM_DESTROY, then WM_NCDESTROY, each once, and through the hook as every other message.
    ASSERT_EQ(recorded.count(WM_DESTROY, picture_), 1);
    EXPECT_EQ(hooked.count(WM_DESTROY, picture_), 1);
    const auto& all = recorded.all();
    // The first WM_DESTROY must come before the first WM_NCDESTROY. The ASSERT above makes sure a
    // WM_DESTROY exists, so destroy is never the end iterator.
    auto destroy = std::find_if(all.begin(), all.end(), [&](const Seen& s) { return s.msg == WM_DESTROY; });
    auto nc = std::find_if(all.begin(), all.end(), [&](const Seen& s) { return s.msg == WM_NCDESTROY; });
    EXPECT_LT(destroy - all.begin(), nc - all.begin());
    int status = -1;
    // The host exits on its own, with status 0, once its window is gone.
    EXPECT_TRUE(host_->wait_exit(20000, &status));
    EXPECT_EQ(status, 0);
    // The form that lent the picture is untouched.
    EXPECT_EQ(IsWindow(preview_form), TRUE);
}

TEST_F(Platform, PostedMessagesCrossProcessesAndKeepTheirParameters) {
    const HWND hwnd = make_window("post target", WS_POPUP, 0, 0, 10, 10);
    // The poster is given the target handle and a message number, and reports 1 under "posted"
    // once it has sent it.
    auto poster = peer({"post", std::to_string(hwnd), "0x0401"});
    EXPECT_EQ(wait_value(*poster, "posted"), 1);
    ASSERT_TRUE(pump_until([&] { return recorded.count(WM_USER + 1) == 1; }));
    // The message is expected to arrive as WM_USER + 1, with wParam 7 and lParam 9.
    EXPECT_EQ(recorded.of(WM_USER + 1)[0].wParam, 7);
    EXPECT_EQ(recorded.of(WM_USER + 1)[0].lParam, 9);
}

TEST_F(Platform, BadHandlesGiveFailureResultsAndPrintNothing) {
    // A window of ours that was destroyed, and one of another process that went away with it.
    const HWND destroyed = CreateWindowExA(0, "short-lived", WS_POPUP, 0, 0, 10, 10, 0, recording_proc);
    ASSERT_NE(destroyed, 0);
    EXPECT_EQ(DestroyWindow(destroyed), TRUE);
    // This peer makes a hidden window and is then killed.
    auto gone = peer({"hidden", "short-lived peer"});
    const HWND vanished = static_cast<HWND>(wait_value(*gone, "ready"));
    ASSERT_NE(vanished, 0);
    gone->kill();
    gone->wait_exit(20000);
    // X destroys the windows of a client whose connection closes, but this happens only after the
    // kill, so IsWindow is polled until it reports FALSE.
    ASSERT_TRUE(xharness::wait_until([&] { return IsWindow(vanished) == FALSE; }));

    const HWND form = make_window("bad handle form", WS_POPUP, 0, 0, 50, 50);
    const HWND child = make_window(nullptr, WS_CHILD, 0, 0, 10, 10, form);

    // Everything written to standard error by the calls below must stay empty, which is checked at
    // the end.
    StderrCapture capture;
    // None of these values names a live window here: 0, two values that never were windows, one of
    // ours that was destroyed, and one whose process has gone.
    for (HWND bad : {HWND{0}, HWND{12345}, HWND{-1}, destroyed, vanished}) {
        SCOPED_TRACE("handle " + std::to_string(bad));
        RECT rc{1, 2, 3, 4};
        EXPECT_EQ(IsWindow(bad), FALSE);
        EXPECT_EQ(GetClientRect(bad, &rc), FALSE);
        EXPECT_EQ(GetWindowRect(bad, &rc), FALSE);
        EXPECT_EQ(rc.left, 1) << "a failed call leaves the rectangle alone";
        EXPECT_EQ(rc.bottom, 4);
        EXPECT_EQ(SetParent(bad, form), 0);
        // 0 is left out here, because in Win32 a null new parent is a valid request, not a bad
        // handle.
        if (bad != 0) {
            EXPECT_EQ(SetParent(child, bad), 0);
            EXPECT_EQ(GetParent(child), form) << "a failed SetParent keeps the parent";
        }
        EXPECT_EQ(GetParent(bad), 0);
        EXPECT_EQ(SendMessageA(bad, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(PostMessageA(bad, WM_CLOSE, 0, 0), bad == 0 ? TRUE : FALSE);  // 0: the thread's own queue
        EXPECT_EQ(SetWindowLongA(bad, GWL_WNDPROC, ProcHandle(recording_proc)), 0);
        EXPECT_EQ(GetWindowLongA(bad, GWL_WNDPROC), 0);
        EXPECT_EQ(DestroyWindow(bad), FALSE);
        EXPECT_EQ(ShowWindow(bad, SW_SHOW), FALSE);
        EXPECT_EQ(IsWindowVisible(bad), FALSE);
        EXPECT_EQ(MoveWindow(bad, 0, 0, 5, 5, TRUE), FALSE);
        EXPECT_EQ(SetWindowPos(bad, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), FALSE);
        EXPECT_EQ(SetWindowTextA(bad, "x"), FALSE);
        char text[8] = "keep";
        EXPECT_EQ(GetWindowTextA(bad, text, sizeof text), 0);
        // SetFocus and SetTimer are skipped for 0, because in Win32 both accept a null window.
        if (bad != 0) {
            EXPECT_EQ(SetFocus(bad), 0);
            EXPECT_EQ(SetTimer(bad, 1, 10, nullptr), 0u);
        }
        EXPECT_EQ(GetDC(bad), 0);
        EXPECT_EQ(UpdateWindow(bad), FALSE);
        EXPECT_EQ(CreateWindowExA(0, "orphan", WS_CHILD, 0, 0, 5, 5, bad, nullptr), 0);
        const std::uint32_t icon[1] = {0xFFFF0000};
        EXPECT_EQ(SetWindowIcon(bad, 1, 1, icon), FALSE);
    }
    // PostMessageA with handle 0 queued one WM_CLOSE on this thread. It is removed here so it
    // cannot reach a later test.
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    }
    // sync_platform runs anything the calls left pending before standard error is read.
    sync_platform();
    EXPECT_EQ(capture.text(), "");
}

TEST_F(Platform, SizesAndPlacesFollowTheCalls) {
    const HWND hwnd = make_window("geometry", WS_POPUP, 20, 30, 0, 0);
    RECT rc{};
    ASSERT_EQ(GetClientRect(hwnd, &rc), TRUE);
    EXPECT_EQ(rc.right, 0) << "a window may have no size";
    EXPECT_EQ(rc.bottom, 0);

    EXPECT_EQ(MoveWindow(hwnd, 5, 6, 300, 0, FALSE), TRUE);
    ASSERT_EQ(recorded.count(WM_SIZE, hwnd), 1) << "WM_SIZE comes from inside the call";
    // WM_SIZE packs the width into the low word and the height into the high word, so 300 by 0
    // arrives as MAKELONG(300, 0).
    EXPECT_EQ(recorded.of(WM_SIZE)[0].lParam, MAKELONG(300, 0));
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 0);
    // Repeating the same size must send no second WM_SIZE.
    MoveWindow(hwnd, 5, 6, 300, 0, FALSE);
    EXPECT_EQ(recorded.count(WM_SIZE, hwnd), 1) << "no WM_SIZE when the size stays";

    SetWindowPos(hwnd, 0, 40, 50, 120, 90, SWP_NOZORDER);
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 40);
    EXPECT_EQ(rc.top, 50);
    // right = 40 + 120 = 160 and bottom = 50 + 90 = 140, since the window rectangle spans from its
    // corner by its size.
    EXPECT_EQ(rc.right, 160);
    EXPECT_EQ(rc.bottom, 140);
    // With both flags set, the coordinates 1, 1, 1, 1 must be ignored.
    SetWindowPos(hwnd, 0, 1, 1, 1, 1, SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 40) << "SWP_NOMOVE | SWP_NOSIZE leave the rectangle alone";
    EXPECT_EQ(rc.right, 160);

    // A maximised pop-up covers the screen.
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(rc.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(IsWindowVisible(hwnd), TRUE);
    // The last WM_SIZE carries the screen's full 1024 by 768.
    EXPECT_EQ(recorded.of(WM_SIZE).back().lParam, MAKELONG(1024, 768));
}

TEST_F(Platform, VisibilityFollowsTheParents) {
    const HWND form = make_window("visibility", WS_POPUP, 0, 0, 50, 50);
    const HWND child = make_window(nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, form);
    // WS_VISIBLE on the child alone is not enough while its form is hidden.
    EXPECT_EQ(IsWindowVisible(child), FALSE) << "its form is hidden";
    // ShowWindow returns whether the window was visible before the call, so showing a hidden form
    // gives FALSE.
    EXPECT_EQ(ShowWindow(form, SW_SHOW), FALSE) << "it was hidden before";
    EXPECT_EQ(IsWindowVisible(child), TRUE);
    EXPECT_TRUE(pump_until([&] { return xharness::is_viewable(x(), child); }));
    // The form was visible, so hiding it returns nonzero.
    EXPECT_NE(ShowWindow(form, SW_HIDE), FALSE);
    EXPECT_EQ(IsWindowVisible(child), FALSE);
    EXPECT_TRUE(pump_until([&] { return !xharness::is_viewable(x(), child); }));
}

// It reads at most 64 atoms, since the length argument counts 32-bit units. Xlib hands back 32-bit
// items as longs, hence the cast through long. A missing property or a failed read gives an empty
// list.
std::vector<Atom> net_wm_state(Display* dpy, HWND hwnd) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> out;
    if (XGetWindowProperty(dpy, static_cast<Window>(hwnd), XInternAtom(dpy, "_NET_WM_STATE", False), 0, 64, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        auto* atoms = reinterpret_cast<long*>(data);
        for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<Atom>(atoms[i]));
    }
    // Any data Xlib returned is freed, whether or not it was read.
    if (data != nullptr) XFree(data);
    return out;
}

TEST_F(Platform, TopmostWindowStaysAboveWindowsRaisedLater) {
    const HWND top = make_window("topmost", WS_POPUP, 10, 20, 100, 100);
    // With SWP_NOSIZE and SWP_NOMOVE, the zero position and size are ignored: the window keeps
    // (10, 20) and 100 by 100, so its right edge is 110.
    EXPECT_EQ(SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW),
              TRUE);
    RECT rc{};
    GetWindowRect(top, &rc);
    EXPECT_EQ(rc.left, 10) << "neither moved nor sized";
    EXPECT_EQ(rc.right, 110);
    EXPECT_EQ(IsWindowVisible(top), TRUE);
    const auto state = net_wm_state(x(), top);
    EXPECT_NE(std::find(state.begin(), state.end(), XInternAtom(x(), "_NET_WM_STATE_ABOVE", False)), state.end());

    const HWND later = make_window("raised later", WS_POPUP | WS_VISIBLE, 50, 50, 100, 100);
    SetWindowPos(later, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    // The platform has to act on the restack before the stacking order is compared.
    sync_platform();
    EXPECT_GT(orv_test::stacking_index(x(), top), orv_test::stacking_index(x(), later));
    // later must have been found in the stacking order, so that the comparison above counts.
    EXPECT_GE(orv_test::stacking_index(x(), later), 0);
}

// WS_EX_TOPMOST is where topmost is kept: SetWindowPos sets and clears it, GetWindowLongA reads it, and
// writing back what was read (as the toolkit does with the extended style) changes nothing.
TEST_F(Platform, TopmostIsTheExtendedStyleBitThatSetWindowPosChanges) {
    const HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "made topmost", WS_POPUP, 0, 0, 50, 50, 0, nullptr);
    ASSERT_NE(hwnd, 0);
    // The topmost state is read from WS_EX_TOPMOST in the extended style.
    auto topmost_bit = [&] { return (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    auto asks_above = [&] {
        // Syncing first makes the _NET_WM_STATE read back reflect the call just made.
        sync_platform();
        const auto state = net_wm_state(x(), hwnd);
        return std::find(state.begin(), state.end(), XInternAtom(x(), "_NET_WM_STATE_ABOVE", False)) != state.end();
    };
    EXPECT_TRUE(topmost_bit());
    EXPECT_TRUE(asks_above());

    EXPECT_EQ(SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE), TRUE);
    EXPECT_FALSE(topmost_bit());
    EXPECT_FALSE(asks_above());
    // Writing back the style just read must not turn the cleared bit on again.
    SetWindowLongA(hwnd, GWL_EXSTYLE, GetWindowLongA(hwnd, GWL_EXSTYLE));
    EXPECT_FALSE(topmost_bit()) << "writing back what was read made it topmost again";
    EXPECT_FALSE(asks_above());

    EXPECT_EQ(SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE), TRUE);
    EXPECT_TRUE(topmost_bit());
    EXPECT_TRUE(asks_above());
    DestroyWindow(hwnd);
}

TEST_F(Platform, ToolWindowsSkipTheTaskBar) {
    // WS_EX_TOOLWINDOW must add _NET_WM_STATE_SKIP_TASKBAR, which becomes visible after the sync.
    const HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, "tool window", WS_CAPTION, 0, 0, 50, 50, 0, nullptr);
    ASSERT_NE(hwnd, 0);
    sync_platform();
    const auto state = net_wm_state(x(), hwnd);
    EXPECT_NE(std::find(state.begin(), state.end(), XInternAtom(x(), "_NET_WM_STATE_SKIP_TASKBAR", False)),
              state.end());
    DestroyWindow(hwnd);
}

}  // namespace
}  // namespace platform_test
