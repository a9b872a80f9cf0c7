#include "shell/FrmAyarlar.h"

#include "assets/assets.h"
#include "viewer/Form1.h"

namespace {

toolkit::FormDesign ayarlar_design() {
    toolkit::FormDesign d;
    d.caption = saver_title;
    d.border_style = 1;  // fixed single: no resizing
    d.control_box = true;
    d.min_button = false;
    d.max_button = false;
    d.show_in_taskbar = true;
    d.scale_mode = toolkit::ScaleMode::Twips;
    d.back_color = 0x00FFFFFF;
    d.icon = toolkit::Picture::from_jpeg(assets::find("saver_icon"));
    d.center_on_screen = true;
    d.client_width = 9750;  // 650 x 241 pixels at 15 twips a pixel
    d.client_height = 3615;
    return d;
}

toolkit::PictureDesign picture1_design() {
    toolkit::PictureDesign d;
    d.left = 0;
    d.top = 0;
    d.width = 9735;
    d.height = 3615;  // lower than the 286-pixel picture: its bottom rows are cut off
    d.border = true;
    d.scale_mode = toolkit::ScaleMode::Twips;
    d.back_color = 0x00FFFFFF;
    d.picture = toolkit::Picture::from_jpeg(assets::find("help_picture"));
    return d;
}

}  // namespace

FrmAyarlar::FrmAyarlar() : toolkit::Form(ayarlar_design()), Picture1(*this, picture1_design()) {}

FrmAyarlar& frm_ayarlar() {
    static FrmAyarlar form;
    return form;
}
