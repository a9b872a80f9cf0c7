// The model-view matrix, the viewport and projection, and the two redraw forms.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "platform/win32.h"
#include "toolkit/errors.h"
#include "toolkit/text.h"
#include "viewer/Form1.h"

namespace {

// Rotations about x, y and z, then the scale: a vertex is scaled first, then turned about z, y and x.
// OpenGL calls raise no error, so there is nothing here for otoc to skip.
void model_view_steps(const Form1& form) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(form.rotation_x, 1, 0, 0);
    glRotatef(form.rotation_y, 0, 1, 0);
    glRotatef(form.rotation_z, 0, 0, 1);
    glScalef(form.sphere_scale, form.sphere_scale, form.sphere_scale);
}

}  // namespace

void Form1::otoc() {
    model_view_steps(*this);
    toolkit::try_step([this] { Picture1_Paint(); });
}

void Form1::Pohled() {
    const float width = Picture1.ScaleWidth();
    const float height = Picture1.ScaleHeight();
    glViewport(0, 0, toolkit::CLng(width), toolkit::CLng(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    kamera();
}

void Form1::kamera() {
    const float width = Picture1.ScaleWidth();
    const float height = Picture1.ScaleHeight();
    // A drawing area without height has no aspect; the next Resize with a height sets the camera.
    if (height == 0) return;
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    gluPerspective(static_cast<double>(field_of_view), aspect, 1, 100000);
    gluLookAt(eye_position.x, eye_position.y, eye_position.z, look_at_centre.x, look_at_centre.y, look_at_centre.z, 0,
              1, 0);
}

void Form1::full_redraw() {
    otoc();
    Pohled();
    Picture1_Paint();
}

void Form1::list_redraw() {
    model_view_steps(*this);
    glCallList(1);
    win32::SwapBuffers(Picture1.hDC());
}

void Form1::step_field_of_view(std::int32_t to) {
    if (to > field_of_view) {
        field_of_view = std::min(to, max_field_of_view);
    } else {
        field_of_view = std::max(to, min_field_of_view);
    }
}
