// The start-up procedure in a process of its own, for the twips factors, which the platform reads from
// the display once per process. It makes a host window of 200 x 150 client pixels, puts its handle where
// the arguments say HOST, runs Main with that argument text and prints what Main left:
//   twips <twip_factor_x> <twip_factor_y>
//   opened <settings|preview|nothing>
//   picture <width>x<height> twips, <width>x<height> pixels, in the host   (preview only)
// Nothing real opens besides the settings window: the single-instance test finds a saver window (the
// host), and the password dialog is a stand-in that prints "password dialog, owner <handle>".
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "shell/EkranKoruYordam.h"
#include "shell/FrmAyarlar.h"
#include "shell/FrmOnizleme.h"
#include "toolkit/app.h"

namespace {

using namespace win32;

HWND host = 0;

HWND a_saver_window_exists(const char*, const char*) { return host; }

DWORD no_password_dialog(const char*, HWND owner, DWORD, DWORD) {
    std::printf("password dialog, owner %d\n", static_cast<int>(owner));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    namespace shell = EkranKoruYordam;
    host = CreateWindowExA(0, "host", WS_CAPTION | WS_SYSMENU, 0, 0, 200, 150, 0, nullptr);
    if (host == 0) {
        std::printf("no host window\n");
        return 1;
    }
    ShowWindow(host, SW_SHOW);
    std::vector<std::string> args(argv, argv + argc);
    for (std::string& arg : args)
        if (arg == "HOST") arg = std::to_string(host);
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    toolkit::set_command_line(static_cast<int>(pointers.size()), pointers.data());

    platform::ScopedOverride find(&platform::Backend::FindWindowA, a_saver_window_exists);
    platform::ScopedOverride password(&platform::Backend::PwdChangePasswordA, no_password_dialog);
    shell::twip_factor_x = shell::twip_factor_y = -1;  // Main must write both
    shell::Main();

    std::printf("twips %d %d\n", shell::twip_factor_x, shell::twip_factor_y);
    FrmAyarlar& settings = frm_ayarlar();
    FrmÖnizleme& preview = frm_önizleme();
    std::printf("opened %s\n", settings.is_loaded() ? "settings" : preview.is_loaded() ? "preview" : "nothing");
    if (preview.is_loaded()) {
        RECT r;
        GetClientRect(preview.Picture1.hWnd(), &r);
        std::printf("picture %gx%g twips, %dx%d pixels, %s\n", preview.Picture1.Width(), preview.Picture1.Height(),
                    static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top),
                    GetParent(preview.Picture1.hWnd()) == host ? "in the host" : "elsewhere");
    }
    std::fflush(stdout);
    return 0;
}
