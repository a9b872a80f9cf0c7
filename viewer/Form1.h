// Form1: the full-screen panorama viewer and the holder of the view state.
//
// Its methods live in files by job:
//   Form1.cpp    the controls, the form's events and the ending sequence; form1(), centre_on_form
//   keys.cpp     keyboard commands and lighting presets: key_isle, picture_KeyDown
//   mouse.cpp    mouse look and wheel zoom: opengl_hareket, scroll_move, picture_MouseMove
//   tour.cpp     the timed tour and the active-window watch: Timer1_Timer
//   camera.cpp   the model-view matrix, the viewport and projection, the two redraws: otoc, Pohled,
//                kamera, full_redraw, list_redraw; step_field_of_view
//   sphere.cpp   the textured sphere and the paint that records it: Objekt, emit_sphere, Picture1_Paint
//   texture.cpp  OpenGL start-up, the panorama texture and the quality notice: opengl_ayarlar1,
//                LoadGLTextures, Timer2_Timer
//   install.cpp  the copy into the system directory: ekran_koruyucu_yap
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/forms.h"

// The caption of all three forms and the key of the single-instance test.
inline constexpr const char* saver_title = "Orvelanto Ekran Koruyucusu";

class Form1 : public toolkit::Form {
public:
    Form1();

    // ---- Controls, in the form's order ----
    toolkit::Timer Timer1;                 // tour timer, 1 ms, running from the load
    toolkit::PictureBox Picture2;          // help picture, hidden
    toolkit::PictureBox Picture1;          // the OpenGL drawing area
    toolkit::Timer Timer2;                 // notice timer, 5000 ms, on Picture1
    toolkit::PictureBox Foto_Orta_Mesaj;   // medium-quality notice, child of Picture1
    toolkit::PictureBox Foto_Dusuk_Mesaj;  // low-quality notice, child of Picture1
    toolkit::PictureBox Foto_Kucuk;        // 1024 x 1024 panorama holder, never shown
    toolkit::PictureBox Foto_Buyuk;        // 2048 x 2048 panorama holder, never shown
    toolkit::Label Label1;                 // never seen

    // ---- View state ----
    struct Vec3f {
        float x = 0;
        float y = 0;
        float z = 0;
    };
    std::int32_t field_of_view = 0;  // vertical angle, whole degrees, min_field_of_view..max_field_of_view
    static constexpr std::int32_t min_field_of_view = 60;
    static constexpr std::int32_t max_field_of_view = 120;
    float sphere_scale = 0;  // min_sphere_scale..max_sphere_scale
    // The scale's limits, stored and compared in single precision.
    static constexpr float min_sphere_scale = 0.00321f;
    static constexpr float max_sphere_scale = 9.99999f;
    float rotation_x = 0;
    float rotation_y = 0;
    float rotation_z = 0;
    Vec3f eye_position;
    Vec3f look_at_centre;
    float last_mouse_x = 0;
    float last_mouse_y = 0;
    std::int16_t tour_tick = 0;
    std::vector<std::int32_t> texture_names;

    // ---- Public methods: the start-up, input and drawing steps, each callable on its own ----
    void ekran_koruyucu_yap();
    void key_isle(std::int16_t& KeyCode);
    void Objekt();
    void opengl_hareket(std::int32_t& X, std::int32_t& Y);
    void opengl_ayarlar1();
    bool LoadGLTextures();
    void otoc();
    void Pohled();
    void kamera();
    void scroll_move(std::int32_t& wParam);

    // The sphere's strips as Objekt issues them; it needs no form, so tests can record it alone.
    static void emit_sphere();

    // The two redraw forms.
    void full_redraw();
    void list_redraw();
    // Puts the wheel hook back, shows the cursor and ends the program.
    [[noreturn]] void ending_sequence();

    // ---- Events ----
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Activate() override;
    void Form_Deactivate() override;
    void Form_Unload(std::int16_t& Cancel) override;
    void Form_Terminate() override;
    void Picture1_Paint();
    void Timer1_Timer();
    void Timer2_Timer();
    // KeyDown and MouseMove, handled alike for the six picture controls.
    void picture_KeyDown(std::int16_t& KeyCode, std::int16_t Shift);
    void picture_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y);

private:
    // Sets the field of view to `to`, one step wider or narrower than it stands, held at the limit the
    // step moves towards; the other limit is not looked at.
    void step_field_of_view(std::int32_t to);
    // Places a picture of the given size in the middle of the form's client area, in the form's scale: the
    // pictures it places stand on the form or on Picture1, which covers the form from its corner in pixels.
    void centre_on_form(toolkit::PictureBox& picture, float width, float height);
};

// The one Form1 of the program, made on first use.
Form1& form1();
