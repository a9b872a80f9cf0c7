// Keyboard commands and lighting presets.
#include <GL/gl.h>

#include <array>
#include <initializer_list>

#include "platform/win32.h"
#include "viewer/Form1.h"

namespace {

// The help picture's size on the form, where it stands centred.
constexpr float help_width = 650;
constexpr float help_height = 290;

using Vector = std::array<float, 4>;

// A lighting vector: light_values(k) to light_values(3) as they stand, then the k components that do not
// come from light_values. Only a few of those reach the picture; they are chosen so that each preset
// looks as the help picture says (opaque, and no blue in the yellow preset).
Vector taken_from(const float (&light_values)[4], int k, std::initializer_list<float> rest) {
    Vector v{};
    int i = 0;
    for (int j = k; j < 4; ++j) v[i++] = light_values[j];
    for (float r : rest) v[i++] = r;
    return v;
}

void set_lights(bool on) {
    if (on) {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
    } else {
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHT1);
    }
}

void light0(GLenum pname, const Vector& v) { glLightfv(GL_LIGHT0, pname, v.data()); }

}  // namespace

void Form1::key_isle(std::int16_t& KeyCode) {
    // Zeroed on every call; the presets build their vectors from it.
    float light_values[4] = {0, 0, 0, 0};

    tour_tick = 0;

    const auto show_help = [this] {
        centre_on_form(Picture2, help_width, help_height);
        Picture2.set_Visible(true);
    };
    const auto relight = [this] {
        otoc();
        Pohled();
    };

    const std::int16_t key = KeyCode;
    if (key == win32::VK_F1) {
        show_help();
    } else if (key == win32::VK_ESCAPE) {
        if (Picture2.Visible()) {
            ending_sequence();
        } else {
            show_help();
        }
    } else if (key == win32::VK_F2) {
        field_of_view = max_field_of_view;
        sphere_scale = min_sphere_scale;
        full_redraw();
    } else if (key == win32::VK_F9) {
        Picture2.set_Visible(false);
    } else if (key == win32::VK_F10) {
        ending_sequence();
    } else if (key == win32::VK_HOME) {
        sphere_scale = static_cast<float>(static_cast<double>(sphere_scale) * (1 + 0.1));
        if (sphere_scale > max_sphere_scale) sphere_scale = max_sphere_scale;
        list_redraw();
    } else if (key == win32::VK_END) {
        sphere_scale = static_cast<float>(static_cast<double>(sphere_scale) * (1 - 0.1));
        if (sphere_scale < min_sphere_scale) sphere_scale = min_sphere_scale;
        list_redraw();
    } else if (key == win32::VK_NEXT) {
        step_field_of_view(field_of_view + 3);
        full_redraw();
    } else if (key == win32::VK_PRIOR) {
        step_field_of_view(field_of_view - 3);
        full_redraw();
    } else if (key == win32::VK_DOWN) {
        rotation_x = static_cast<float>(static_cast<double>(rotation_x) + 1);
        list_redraw();
    } else if (key == win32::VK_UP) {
        rotation_x = static_cast<float>(static_cast<double>(rotation_x) - 1);
        list_redraw();
    } else if (key == win32::VK_RIGHT) {
        rotation_y = static_cast<float>(static_cast<double>(rotation_y) + 1);
        list_redraw();
    } else if (key == win32::VK_LEFT) {
        rotation_y = static_cast<float>(static_cast<double>(rotation_y) - 1);
        list_redraw();
    } else if (key == win32::VK_F4) {  // green
        set_lights(true);
        light_values[1] = 11;
        light0(GL_AMBIENT, taken_from(light_values, 0, {}));
        light_values[1] = 100;
        light0(GL_DIFFUSE, taken_from(light_values, 0, {}));
        light_values[1] = 0;
        light0(GL_SPECULAR, taken_from(light_values, 0, {}));
        relight();
    } else if (key == win32::VK_F5) {  // red
        set_lights(true);
        light_values[0] = 11;
        light0(GL_AMBIENT, taken_from(light_values, 0, {}));
        light_values[0] = 100;
        light0(GL_DIFFUSE, taken_from(light_values, 0, {}));
        light_values[0] = 0;
        light0(GL_SPECULAR, taken_from(light_values, 0, {}));
        relight();
    } else if (key == win32::VK_F6) {  // blue
        set_lights(true);
        light_values[2] = 25;
        light_values[3] = 5;
        light0(GL_AMBIENT, taken_from(light_values, 0, {}));
        light_values[2] = 100;
        light0(GL_DIFFUSE, taken_from(light_values, 0, {}));
        light_values[2] = 0;
        light0(GL_SPECULAR, taken_from(light_values, 0, {}));
        relight();
    } else if (key == win32::VK_F7) {  // yellow: strong red and green, no blue
        set_lights(true);
        light_values[2] = 55;
        light_values[3] = 255;
        light0(GL_AMBIENT, taken_from(light_values, 2, {0, 1}));
        light_values[2] = 1000;
        light_values[3] = 1000;
        light0(GL_DIFFUSE, taken_from(light_values, 2, {0, 1}));
        light0(GL_SPECULAR, taken_from(light_values, 2, {0, 1}));
        relight();
    } else if (key == win32::VK_F8) {
        // Less light: light 0 adds nothing, so only the scene's dim grey ambient lights the white material
        // (colour material tracks the sphere's white): the picture at a fifth of its brightness, colours kept.
        set_lights(true);
        light_values[3] = 0;
        light0(GL_AMBIENT, taken_from(light_values, 3, {0, 0, 1}));
        light0(GL_DIFFUSE, taken_from(light_values, 3, {0, 0, 1}));
        light_values[2] = 0.8f;
        light_values[3] = 0;
        light0(GL_SPECULAR, taken_from(light_values, 2, {0, 1}));

        light_values[2] = 2;
        light_values[3] = 3;
        const Vector material_ambient = taken_from(light_values, 2, {0, 1});
        glMaterialfv(GL_FRONT, GL_AMBIENT, material_ambient.data());
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        const GLfloat shininess = 128.0f;
        glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
        glEnable(GL_TEXTURE_2D);
        glPolygonMode(GL_FRONT, GL_FILL);
        glShadeModel(GL_FLAT);
        glEnable(GL_NORMALIZE);
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
        glLineWidth(0.5f);
        relight();
    } else if (key == win32::VK_F3) {  // lighting off; the vectors have no effect then
        set_lights(false);
        light_values[3] = 0;
        light0(GL_AMBIENT, taken_from(light_values, 3, {0, 0, 1}));
        light0(GL_DIFFUSE, taken_from(light_values, 3, {0, 0, 1}));
        light0(GL_SPECULAR, taken_from(light_values, 3, {0, 0, 1}));
        relight();
    }
}

void Form1::picture_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) { key_isle(KeyCode); }
