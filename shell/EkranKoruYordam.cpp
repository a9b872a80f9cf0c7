#include "shell/EkranKoruYordam.h"

#include <cstdio>

#include "shell/FrmAyarlar.h"
#include "shell/FrmOnizleme.h"
#include "toolkit/app.h"
#include "toolkit/errors.h"
#include "toolkit/text.h"
#include "viewer/Form1.h"

namespace EkranKoruYordam {

std::int16_t twip_factor_x = 0;
std::int16_t twip_factor_y = 0;
std::int32_t host_window = 0;
std::int16_t preview_attached = 0;
win32::RECT host_client_rect;
std::int32_t saved_preview_proc = 0;

namespace {

// The handle for /P and /A. A value that does not fit a window handle stops the start-up before anything
// opens, with one line that says why.
std::int32_t handle_from_command_line() {
    const std::string text = toolkit::Command();
    const std::optional<std::int32_t> handle = read_handle(text);
    if (!handle) {
        std::fprintf(stderr, "orvelanto: the window handle after %s is outside the signed 32-bit range\n",
                     read_switch(text).c_str());
        win32::ExitProcess(2);
    }
    return *handle;
}

}  // namespace

std::string read_switch(std::string_view argument_text) {
    std::string switch_text = toolkit::UCase(toolkit::Left(argument_text, 2));
    if (switch_text.empty()) switch_text = "/S";
    return switch_text;
}

Mode mode_of(std::string_view switch_text) {
    if (switch_text == "/C") return Mode::Settings;
    if (switch_text == "/S") return Mode::FullScreen;
    if (switch_text == "/P") return Mode::Preview;
    if (switch_text == "/A") return Mode::Password;
    return Mode::None;
}

std::optional<std::int32_t> read_handle(std::string_view argument_text) {
    try {
        return toolkit::CLng(toolkit::Val(toolkit::Mid(argument_text, 3)));
    } catch (const toolkit::Error& error) {
        if (error.number() != toolkit::ERR_OVERFLOW) throw;
        return std::nullopt;
    }
}

void Main() {
    twip_factor_x = toolkit::CInt(toolkit::Screen.TwipsPerPixelX());
    twip_factor_y = toolkit::CInt(toolkit::Screen.TwipsPerPixelY());
    const std::string switch_text = read_switch(toolkit::Command());
    switch (mode_of(switch_text)) {
        case Mode::Settings:
            // The rest of the text (the host's /c:<handle>) is not looked at: the window is centred on the
            // screen, attached to nothing.
            frm_ayarlar().Show();
            break;
        case Mode::FullScreen:
            if (!no_window_titled(saver_title)) return;
            form1().Show();
            break;
        case Mode::Preview:
            host_window = handle_from_command_line();
            frm_önizleme().Load();
            break;
        case Mode::Password: change_password(); break;
        case Mode::None: break;
    }
}

bool no_window_titled(const std::string& title) { return win32::FindWindowA(nullptr, title.c_str()) == 0; }

void change_password() {
    host_window = handle_from_command_line();
    // Changed, cancelled or failed: the result does not matter here.
    win32::PwdChangePasswordA("SCRSAVE", host_window, 0, 0);
}

void hook_preview_close(std::int32_t window) {
    saved_preview_proc = win32::SetWindowLongA(window, win32::GWL_WNDPROC, win32::ProcHandle(preview_window_proc));
}

void unhook_preview_close(std::int32_t window) {
    if (saved_preview_proc != 0) {
        win32::SetWindowLongA(window, win32::GWL_WNDPROC, saved_preview_proc);
        saved_preview_proc = 0;
    }
}

win32::LRESULT preview_window_proc(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                   win32::LPARAM lParam) {
    if (saved_preview_proc == 0) return 0;
    if (message == win32::WM_CLOSE) {
        // Take the picture back onto the hidden form instead of letting it be destroyed.
        FrmÖnizleme& form = frm_önizleme();
        win32::SetParent(form.Picture1.hWnd(), form.hWnd());
        preview_attached = False;
        return 0;
    }
    return win32::CallWindowProcA(saved_preview_proc, window, message, wParam, lParam);
}

}  // namespace EkranKoruYordam
