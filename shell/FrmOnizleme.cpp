#include "shell/FrmOnizleme.h"

#include <string>

#include "assets/assets.h"
#include "shell/EkranKoruYordam.h"
#include "viewer/Form1.h"

namespace {

constexpr win32::COLORREF white = 0x00FFFFFF;
constexpr win32::COLORREF red = 0x000000FF;

toolkit::FormDesign önizleme_design() {
    toolkit::FormDesign d;
    // The caption lets another instance's single-instance test find this hidden form.
    d.caption = saver_title;
    d.border_style = 0;
    d.control_box = false;
    d.min_button = false;
    d.max_button = false;
    d.show_in_taskbar = false;
    d.scale_mode = toolkit::ScaleMode::Twips;
    d.back_color = 0x00000000;
    d.icon = toolkit::Picture::from_jpeg(assets::find("saver_icon"));
    d.client_width = 2370;
    d.client_height = 2265;
    return d;
}

toolkit::PictureDesign picture1_design() {
    toolkit::PictureDesign d;
    d.left = 120;  // replaced during Load
    d.top = 0;
    d.width = 2055;
    d.height = 1680;
    d.border = false;
    d.scale_mode = toolkit::ScaleMode::Twips;
    d.back_color = 0x00000000;
    return d;
}

// A transparent, auto-sized label in Liberation Serif, whose letters are as wide as Times New Roman's, so each
// caption takes the room its place in the table was laid out for.
toolkit::LabelDesign label(const std::string& text, float left, float top, float width, float height,
                           win32::COLORREF colour, double points, bool bold = false, bool italic = false) {
    toolkit::LabelDesign d;
    d.caption = text;
    d.left = left;
    d.top = top;
    d.width = width;
    d.height = height;
    d.auto_size = true;
    d.transparent = true;
    d.fore_color = colour;
    d.font.face = "Liberation Serif";
    d.font.points = points;
    d.font.bold = bold;
    d.font.italic = italic;
    return d;
}

}  // namespace

FrmÖnizleme::FrmÖnizleme()
    : toolkit::Form(önizleme_design()),
      Timer1(*this, 400, true),
      Picture1(*this, picture1_design()),
      Label1{{
          toolkit::Label(Picture1, label("Orvelanto", 480, 0, 1335, 315, white, 14.25)),
          toolkit::Label(Picture1, label("", 480, 240, 1260, 315, white, 14.25)),
          toolkit::Label(*this, label("", 0, 0, 75, 330, white, 14.25, true, true)),
          toolkit::Label(Picture1, label("Ekran Koruyucu", 480, 720, 1305, 225, white, 9.75)),
          toolkit::Label(Picture1, label("Orvelanto", 240, 1320, 1635, 330, red, 14.25, true)),
          toolkit::Label(Picture1, label("( Ver.1.0.0.3 )", 600, 960, 1020, 225, white, 9.75)),
      }} {
    Timer1.on_timer = [this] { Timer1_Timer(); };
}

void FrmÖnizleme::Form_Load() {
    using namespace EkranKoruYordam;
    hook_preview_close(Picture1.hWnd());
    win32::GetClientRect(host_window, &host_client_rect);
    // Client pixels to twips with the whole-number factors, so the picture covers the client area exactly.
    const std::int32_t width = (host_client_rect.right - host_client_rect.left) * twip_factor_x;
    const std::int32_t height = (host_client_rect.bottom - host_client_rect.top) * twip_factor_y;
    Picture1.Move(0, 0, static_cast<float>(width), static_cast<float>(height));
    // The desktop (handle 0, or the root window's own id) is no preview area: the picture must not turn up
    // on the root, so nothing is attached and the watchdog ends the preview at its first tick. Any other
    // handle that names no window makes SetParent fail and leaves the picture on the hidden form.
    const bool desktop = host_window == 0 || host_window == win32::GetDesktopWindow();
    if (!desktop) win32::SetParent(Picture1.hWnd(), host_window);
    preview_attached = desktop ? False : True;
}

void FrmÖnizleme::Timer1_Timer() {
    using namespace EkranKoruYordam;
    if (win32::IsWindow(host_window) == 0 || preview_attached != True) Unload();
}

void FrmÖnizleme::Form_Unload(std::int16_t& /*Cancel*/) { EkranKoruYordam::unhook_preview_close(Picture1.hWnd()); }

FrmÖnizleme& frm_önizleme() {
    static FrmÖnizleme form;
    return form;
}
