// The preview form in this process, started by Main with /P and a host window of our own: the picture
// fills the host's client area, the hook passes every message but WM_CLOSE on unchanged, WM_CLOSE takes
// the picture back without destroying it, and the watchdog unloads the form and puts the picture's
// procedure back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "shell/EkranKoruYordam.h"
#include "shell/FrmOnizleme.h"
#include "toolkit/forms.h"
#include "toolkit/text.h"
#include "tools/xharness/xharness.h"

namespace {

using namespace win32;
namespace shell = EkranKoruYordam;

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> seen;

LRESULT recorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    seen.push_back({hwnd, msg, wParam, lParam});
    return 1000 + static_cast<LRESULT>(msg);
}

// One server for the whole process (at 96 DPI, 15 twips a pixel): the platform opens its connection once
// and keeps it.
std::unique_ptr<xharness::Xvfb> server;
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        server = std::make_unique<xharness::Xvfb>(640, 480);
        server->make_default();
    }
    void TearDown() override { server.reset(); }
};
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// A quit with this code means the watchdog never unloaded the form.
void give_up(HWND, UINT, std::uintptr_t, DWORD) { PostQuitMessage(99); }

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        host = CreateWindowExA(0, "host", WS_CAPTION | WS_SYSMENU, 0, 0, 200, 150, 0, nullptr);
        ASSERT_NE(host, 0);
        ShowWindow(host, SW_SHOW);
        std::string program = "orvelanto", switch_text = "/P", handle = std::to_string(host);
        char* argv[] = {program.data(), switch_text.data(), handle.data()};
        toolkit::set_command_line(3, argv);
        shell::Main();
        ASSERT_EQ(shell::host_window, host);
        ASSERT_EQ(shell::twip_factor_x, 15);
        ASSERT_EQ(shell::twip_factor_y, 15);
        form = &frm_önizleme();
        ASSERT_TRUE(form->is_loaded());
        picture = form->Picture1.hWnd();
    }
    // A form still loaded would talk to the server after it is gone; the watchdog ends it once the host
    // window goes.
    void TearDown() override {
        if (form == nullptr || !form->is_loaded()) return;
        DestroyWindow(host);
        EXPECT_EQ(run_until_unloaded(), 0);
    }
    // Runs the program's loop until the watchdog has unloaded the form (or a generous limit passes).
    int run_until_unloaded() {
        const HWND guard = CreateWindowExA(0, "guard", WS_POPUP, 0, 0, 1, 1, 0, nullptr);
        SetTimer(guard, 1, 20000, give_up);
        return toolkit::run_message_loop();
    }

    HWND host = 0;
    FrmÖnizleme* form = nullptr;
    HWND picture = 0;
};

TEST_F(Preview, FillsTheHostAndPassesEveryMessageButWmCloseOn) {
    EXPECT_EQ(GetParent(picture), host);
    RECT r;
    ASSERT_TRUE(GetClientRect(picture, &r));
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
    EXPECT_EQ(shell::preview_attached, shell::True);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(GetWindowLongA(picture, GWL_WNDPROC), ProcHandle(shell::preview_window_proc));
    ASSERT_NE(shell::saved_preview_proc, 0);

    // Every other message goes on unchanged to the procedure the hook replaced, and its result comes back.
    const LONG toolkit_proc = shell::saved_preview_proc;
    shell::saved_preview_proc = ProcHandle(recorder);
    const std::vector<Seen> sent = {{picture, WM_USER + 7, -3, 0x12345678},
                                    {picture, WM_PAINT, 0, 0},
                                    {picture, WM_DESTROY, 1, 2},
                                    {picture, WM_NCDESTROY, 3, 4}};
    for (const Seen& s : sent) EXPECT_EQ(SendMessageA(s.hwnd, s.msg, s.wParam, s.lParam), 1000 + static_cast<LRESULT>(s.msg));
    ASSERT_EQ(seen.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(seen[i].hwnd, sent[i].hwnd);
        EXPECT_EQ(seen[i].msg, sent[i].msg);
        EXPECT_EQ(seen[i].wParam, sent[i].wParam);
        EXPECT_EQ(seen[i].lParam, sent[i].lParam);
    }

    // WM_CLOSE is taken by the hook: the picture goes back onto the hidden form and lives on.
    seen.clear();
    EXPECT_EQ(SendMessageA(picture, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(seen.empty());
    shell::saved_preview_proc = toolkit_proc;
    EXPECT_EQ(GetParent(picture), form->hWnd());
    EXPECT_TRUE(IsWindow(picture));
    EXPECT_EQ(shell::preview_attached, shell::False);

    // The next watchdog tick unloads the form, which puts the picture's own procedure back.
    EXPECT_EQ(run_until_unloaded(), 0);
    EXPECT_FALSE(form->is_loaded());
    EXPECT_EQ(shell::saved_preview_proc, 0);
}

TEST_F(Preview, EndsWhenTheHostWindowGoes) {
    ASSERT_EQ(GetParent(picture), host);
    DestroyWindow(host);  // the picture goes with it
    EXPECT_FALSE(IsWindow(picture));
    EXPECT_EQ(run_until_unloaded(), 0);
    EXPECT_FALSE(form->is_loaded());
    EXPECT_EQ(shell::saved_preview_proc, 0);
}

TEST(PreviewHook, UnhookPutsTheProcedureBackOnceAndAnUnhookedProcedureAnswersZero) {
    const HWND window = CreateWindowExA(0, "plain", WS_POPUP, 0, 0, 10, 10, 0, recorder);
    ASSERT_NE(window, 0);
    shell::hook_preview_close(window);
    EXPECT_EQ(shell::saved_preview_proc, ProcHandle(recorder));
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), ProcHandle(shell::preview_window_proc));
    shell::unhook_preview_close(window);
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), ProcHandle(recorder));
    EXPECT_EQ(shell::saved_preview_proc, 0);
    // A second unhook changes nothing, and a message that reaches the hook now gets 0 and goes nowhere.
    SetWindowLongA(window, GWL_WNDPROC, ProcHandle(shell::preview_window_proc));
    shell::unhook_preview_close(window);
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), ProcHandle(shell::preview_window_proc));
    seen.clear();
    EXPECT_EQ(SendMessageA(window, WM_USER, 1, 2), 0);
    EXPECT_TRUE(seen.empty());
}

}  // namespace
