// Form1: its design, its controls and the events of its start-up, resize and ending.
#include "viewer/Form1.h"

#include "assets/assets.h"
#include "platform/win32.h"
#include "surface/GLinicializace.h"
#include "toolkit/app.h"
#include "toolkit/picture.h"
#include "viewer/settings.h"

namespace {

using toolkit::ScaleMode;

// The two quality notices' size: they stand centred on the form.
constexpr float notice_width = 610;
// The notices are 610 x 80, so centre_on_form puts each at half the client size minus 305 and
// minus 40.
constexpr float notice_height = 80;

// Decodes a named embedded asset as a JPEG for a control's picture.
toolkit::Picture built_in(const char* name) { return toolkit::Picture::from_jpeg(assets::find(name)); }

// Borderless, maximized and kept off the taskbar; these left, top and client sizes are replaced
// when Form_Load zeroes the size and Move spreads the form over the screen.
toolkit::FormDesign form_design() {
    toolkit::FormDesign d;
    d.caption = saver_title;
    d.border_style = 0;
    d.maximized = true;
    d.show_in_taskbar = false;
    d.scale_mode = ScaleMode::Pixels;
    d.icon = built_in("saver_icon");
    d.center_on_screen = true;
    d.left = 0;
    d.top = 105;
    d.client_width = 9810;
    d.client_height = 9690;
    d.key_preview = true;
    return d;
}

// A hidden picture with the control's single border, placed in its container's pixel scale.
toolkit::PictureDesign hidden_picture(float left, float top, float width, float height, const char* picture,
                                      int tab_index) {
    toolkit::PictureDesign d;
    d.left = left;
    d.top = top;
    d.width = width;
    d.height = height;
    d.visible = false;
    d.border = true;
    d.scale_mode = ScaleMode::Twips;
    d.picture = built_in(picture);
    d.tab_index = tab_index;
    return d;
}

// The help picture keeps its own user scale; centre_on_form later sets its size to 650 x 290 and
// puts it in the middle.
toolkit::PictureDesign help_design() {
    toolkit::PictureDesign d = hidden_picture(0, 352, 652, 292, "help_picture", 1);
    d.scale_mode = ScaleMode::User;
    d.user_scale_width = 13.0577f;
    d.user_scale_height = 9.98595f;
    return d;
}

// Picture1 starts at 800 x 511 at the form's corner; Form_Resize makes it fill the client area.
toolkit::PictureDesign drawing_area_design() {
    toolkit::PictureDesign d;
    d.left = 0;
    d.top = 0;
    d.width = 800;
    d.height = 511;
    d.visible = true;
    d.border = false;
    d.scale_mode = ScaleMode::Pixels;
    d.tab_index = 0;
    return d;
}

toolkit::LabelDesign label_design() {
    toolkit::LabelDesign d;
    d.caption = "F1 = Yardım - F10 Çıkış";
    d.left = 0;
    d.top = 8;
    d.width = 111;
    d.height = 13;
    d.auto_size = true;
    d.transparent = true;
    d.fore_color = 0x00000000;
    return d;
}

}  // namespace

// Members are built in declaration order, which puts Picture1 before Timer2 and the four photos
// that are built on it.
Form1::Form1()
    : toolkit::Form(form_design()),
      Timer1(*this, 1, true),
      Picture2(*this, help_design()),
      Picture1(*this, drawing_area_design()),
      Timer2(Picture1, 5000, true),
      Foto_Orta_Mesaj(Picture1, hidden_picture(0, 256, notice_width, notice_height, "notice_medium", 6)),
      Foto_Dusuk_Mesaj(Picture1, hidden_picture(0, 160, notice_width, notice_height, "notice_low", 5)),
      Foto_Kucuk(Picture1, hidden_picture(224, 32, 177, 121, "panorama_1024", 3)),
      Foto_Buyuk(Picture1, hidden_picture(0, 0, 217, 153, "panorama_2048", 4)),
      Label1(*this, label_design()) {
    // Message boxes without a title of their own bear this one.
    toolkit::App.Title = application_title();

    Picture1.Paint = [this] { Picture1_Paint(); };
    // All six pictures share the key and mouse handlers, so commands and mouse look work whichever
    // picture has the focus.
    for (toolkit::PictureBox* picture :
         {&Picture1, &Picture2, &Foto_Buyuk, &Foto_Kucuk, &Foto_Orta_Mesaj, &Foto_Dusuk_Mesaj}) {
        picture->KeyDown = [this](std::int16_t& KeyCode, std::int16_t Shift) { picture_KeyDown(KeyCode, Shift); };
        picture->MouseMove = [this](std::int16_t Button, std::int16_t Shift, float X, float Y) {
            picture_MouseMove(Button, Shift, X, Y);
        };
    }
    Timer1.on_timer = [this] { Timer1_Timer(); };
    Timer2.on_timer = [this] { Timer2_Timer(); };
}

Form1& form1() {
    // Made once and never destroyed: the program ends at once, without unwinding its forms.
    static Form1* const instance = new Form1();
    return *instance;
}

// The eye stands 18 units up the z axis with a 100-degree view before opengl_ayarlar1 sets up
// OpenGL on Picture1 and loads the texture; the wheel hook then goes on Picture1's window.
void Form1::Form_Load() {
    set_Height(0);
    set_Width(0);
    eye_position.x = 0;
    eye_position.y = 0;
    eye_position.z = 18;
    field_of_view = 100;
    opengl_ayarlar1();
    win32::HWND drawing_area = Picture1.hWnd();
    GLinicializace::hook_wheel(drawing_area);
    toolkit::App.set_TaskVisible(false);
    // Hides the cursor once; the show in ending_sequence is its matching step.
    win32::ShowCursor(win32::FALSE);
    Move(0, 0, toolkit::Screen.Width(), toolkit::Screen.Height());
}

void Form1::Form_Resize() {
    Picture1.set_Width(ScaleWidth());
    Picture1.set_Height(ScaleHeight());
    // With no client height the camera step is skipped (see kamera); the rest still runs.
    full_redraw();
    // Both notices are recentred on every resize, hidden or not.
    for (toolkit::PictureBox* notice : {&Foto_Dusuk_Mesaj, &Foto_Orta_Mesaj}) {
        centre_on_form(*notice, notice_width, notice_height);
    }
}

void Form1::centre_on_form(toolkit::PictureBox& picture, float width, float height) {
    // With a 1920 x 1080 client, a 610 x 80 notice lands at left 655, top 500.
    picture.set_Left(static_cast<float>(ScaleWidth() / 2.0 - width / 2.0));
    picture.set_Top(static_cast<float>(ScaleHeight() / 2.0 - height / 2.0));
    picture.set_Width(width);
    picture.set_Height(height);
}

void Form1::Form_Activate() {
    // Keeps the form above other windows without moving, sizing or activating it.
    win32::SetWindowPos(hWnd(), win32::HWND_TOPMOST, 0, 0, 0, 0,
                        win32::SWP_NOSIZE | win32::SWP_NOMOVE | win32::SWP_NOACTIVATE | win32::SWP_SHOWWINDOW);
    Picture1.SetFocus();
}

// Losing activation ends the program exactly as unloading and terminating do.
void Form1::Form_Deactivate() { ending_sequence(); }

void Form1::Form_Unload(std::int16_t& Cancel) { ending_sequence(); }

void Form1::Form_Terminate() { ending_sequence(); }

void Form1::ending_sequence() {
    win32::HWND drawing_area = Picture1.hWnd();
    // The wheel hook comes off Picture1's window before End, and the cursor is shown again to
    // match the hide in Form_Load.
    GLinicializace::unhook_wheel(drawing_area);
    win32::ShowCursor(win32::TRUE);
    toolkit::End();
}
