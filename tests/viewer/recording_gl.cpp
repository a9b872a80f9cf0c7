#include "recording_gl.h"

#include "platform/win32.h"
#include "toolkit/forms.h"

namespace recording_gl {
std::vector<Call>& calls() {
    static std::vector<Call> list;
    return list;
}
}  // namespace recording_gl

using recording_gl::Call;
using recording_gl::Op;

namespace {
void record(Op op, unsigned a = 0, unsigned b = 0, float x = 0, float y = 0, float z = 0) {
    recording_gl::calls().push_back(Call{op, a, b, {x, y, z}});
}
}  // namespace

extern "C" {
void glNewList(GLuint list, GLenum mode) { record(Op::NewList, list, mode); }
void glEndList() { record(Op::EndList); }
void glClear(GLbitfield mask) { record(Op::Clear, mask); }
void glBegin(GLenum mode) { record(Op::Begin, mode); }
void glEnd() { record(Op::End); }
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { record(Op::Color, 0, 0, r, g, b); }
void glTexCoord2f(GLfloat s, GLfloat t) { record(Op::TexCoord, 0, 0, s, t); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { record(Op::Vertex, 0, 0, x, y, z); }
}

// The rest of what the sphere's source file refers to: the paint handler's device context and swap.
// No test here calls them.
win32::HDC toolkit::PictureBox::hDC() { return 0; }
win32::BOOL win32::SwapBuffers(win32::HDC) { return win32::FALSE; }
