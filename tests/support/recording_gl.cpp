/*
 * Defines the GL and GLU entry points the program calls. Each one first appends a call to a
 * process-wide log, with its name and its arguments widened to double, and then forwards to the
 * next definition of the same name found through dlsym(RTLD_NEXT), if there is one. The pointer
 * arguments of glLightfv and glMaterialfv are expanded into their values, and the count comes from
 * the parameter name. A few drawing steps also add one letter to a separate trace string, which
 * mark_swap extends from outside. clear() empties the log and the trace together, so both cover
 * the same span.
 */
#include "tests/support/recording_gl.h"

#include <GL/glu.h>
#include <dlfcn.h>

#include <initializer_list>

namespace recgl {
namespace {

// A function-local static, built on first use, so the log does not depend on the order in which
// globals of different files are initialised.
std::vector<Call>& log() {
    static std::vector<Call> calls;
    return calls;
}

std::string& trace() {
    static std::string t;
    return t;
}

// GLfloat arguments widen to double without loss, but enum and integer arguments must be cast at
// each call site, because list-initialising a double from them counts as narrowing.
void record(const char* name, std::initializer_list<double> args) { log().push_back(Call{name, args}); }

// Stores the two enums first, then n values read from v. For example, glLightfv(GL_LIGHT0,
// GL_SPOT_DIRECTION, v) records the light, the name and v[0], v[1], v[2]. The caller must pass n
// no larger than what v points to.
void record_vector(const char* name, GLenum a, GLenum b, const GLfloat* v, int n) {
    Call c{name, {static_cast<double>(a), static_cast<double>(b)}};
    for (int i = 0; i < n; ++i) c.args.push_back(v[i]);
    log().push_back(std::move(c));
}

// The real entry point behind ours; none where the executable has no libGL.
template <typename Fn>
Fn real(const char* name) {
    // RTLD_NEXT searches only the objects loaded after this one, so it finds the real library's
    // function rather than these wrappers; the result is null when no later object defines the
    // name.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The lookup runs once per wrapper, on its first call, through a static local. The call goes ahead
// only when the lookup found something, so in an executable without libGL the call is just
// recorded. decltype(&::fn) gives the pointer exactly the signature declared in GL/gl.h.
#define RECGL_FORWARD(fn, ...)                                      \
    do {                                                            \
        static const auto next = recgl::real<decltype(&::fn)>(#fn); \
        if (next) next(__VA_ARGS__);                                \
    } while (0)

// The number of floats glLightfv reads for a parameter: three for the spot direction, one for the
// spot exponent, the cutoff and each attenuation, and four for every other name.
int light_components(GLenum pname) {
    switch (pname) {
        case GL_SPOT_DIRECTION: return 3;
        case GL_SPOT_EXPONENT:
        case GL_SPOT_CUTOFF:
        case GL_CONSTANT_ATTENUATION:
        case GL_LINEAR_ATTENUATION:
        case GL_QUADRATIC_ATTENUATION: return 1;
        default: return 4;
    }
}

// The same rule for glMaterialfv: one value for shininess, three for the colour indexes, four
// otherwise.
int material_components(GLenum pname) {
    switch (pname) {
        case GL_SHININESS: return 1;
        case GL_COLOR_INDEXES: return 3;
        default: return 4;
    }
}

}  // namespace

// This is the live log, so a later recorded call may reallocate it and invalidate iterators or
// element references taken from it.
const std::vector<Call>& calls() { return log(); }

void clear() {
    log().clear();
    trace().clear();
}

// Returns copies, so the result stays valid while more calls are recorded.
std::vector<Call> calls_named(const std::string& name) {
    std::vector<Call> out;
    for (const Call& c : log())
        if (c.name == name) out.push_back(c);
    return out;
}

std::string redraw_trace() { return trace(); }

// Lets a swap counted outside GL appear in the same trace string as the letters the wrappers add.
void mark_swap() { trace() += 'S'; }

}  // namespace recgl

using recgl::record;

extern "C" {

// Each wrapper logs before it forwards, so a call appears in the log even when no library is
// present or no context is current.
void glEnable(GLenum cap) {
    record("glEnable", {static_cast<double>(cap)});
    RECGL_FORWARD(glEnable, cap);
}

void glDisable(GLenum cap) {
    record("glDisable", {static_cast<double>(cap)});
    RECGL_FORWARD(glDisable, cap);
}

void glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    recgl::record_vector("glLightfv", light, pname, params, recgl::light_components(pname));
    RECGL_FORWARD(glLightfv, light, pname, params);
}

void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    recgl::record_vector("glMaterialfv", face, pname, params, recgl::material_components(pname));
    RECGL_FORWARD(glMaterialfv, face, pname, params);
}

void glColorMaterial(GLenum face, GLenum mode) {
    record("glColorMaterial", {static_cast<double>(face), static_cast<double>(mode)});
    RECGL_FORWARD(glColorMaterial, face, mode);
}

void glPolygonMode(GLenum face, GLenum mode) {
    record("glPolygonMode", {static_cast<double>(face), static_cast<double>(mode)});
    RECGL_FORWARD(glPolygonMode, face, mode);
}

void glShadeModel(GLenum mode) {
    record("glShadeModel", {static_cast<double>(mode)});
    RECGL_FORWARD(glShadeModel, mode);
}

void glBlendFunc(GLenum sfactor, GLenum dfactor) {
    record("glBlendFunc", {static_cast<double>(sfactor), static_cast<double>(dfactor)});
    RECGL_FORWARD(glBlendFunc, sfactor, dfactor);
}

void glHint(GLenum target, GLenum mode) {
    record("glHint", {static_cast<double>(target), static_cast<double>(mode)});
    RECGL_FORWARD(glHint, target, mode);
}

void glLineWidth(GLfloat width) {
    record("glLineWidth", {width});
    RECGL_FORWARD(glLineWidth, width);
}

void glMatrixMode(GLenum mode) {
    record("glMatrixMode", {static_cast<double>(mode)});
    RECGL_FORWARD(glMatrixMode, mode);
}

void glLoadIdentity() {
    record("glLoadIdentity", {});
    RECGL_FORWARD(glLoadIdentity);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    record("glRotatef", {angle, x, y, z});
    RECGL_FORWARD(glRotatef, angle, x, y, z);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    record("glScalef", {x, y, z});
    // Only glScalef, glCallList, glNewList and glViewport add a letter; every other wrapper only
    // logs.
    recgl::trace() += 'M';
    RECGL_FORWARD(glScalef, x, y, z);
}

void glCallList(GLuint list) {
    record("glCallList", {static_cast<double>(list)});
    recgl::trace() += 'L';
    RECGL_FORWARD(glCallList, list);
}

void glNewList(GLuint list, GLenum mode) {
    record("glNewList", {static_cast<double>(list), static_cast<double>(mode)});
    // glEndList adds no letter, so one N stands for a whole list rebuild.
    recgl::trace() += 'N';
    RECGL_FORWARD(glNewList, list, mode);
}

void glEndList() {
    record("glEndList", {});
    RECGL_FORWARD(glEndList);
}

void glClear(GLbitfield mask) {
    record("glClear", {static_cast<double>(mask)});
    RECGL_FORWARD(glClear, mask);
}

void glBegin(GLenum mode) {
    record("glBegin", {static_cast<double>(mode)});
    RECGL_FORWARD(glBegin, mode);
}

void glEnd() {
    record("glEnd", {});
    RECGL_FORWARD(glEnd);
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    record("glColor3f", {red, green, blue});
    RECGL_FORWARD(glColor3f, red, green, blue);
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    record("glTexCoord2f", {s, t});
    RECGL_FORWARD(glTexCoord2f, s, t);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    record("glVertex3f", {x, y, z});
    RECGL_FORWARD(glVertex3f, x, y, z);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    record("glViewport",
           {static_cast<double>(x), static_cast<double>(y), static_cast<double>(width), static_cast<double>(height)});
    // The gluPerspective call that goes with the viewport adds no letter, so one V covers both.
    recgl::trace() += 'V';
    RECGL_FORWARD(glViewport, x, y, width, height);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    record("gluPerspective", {fovy, aspect, zNear, zFar});
    RECGL_FORWARD(gluPerspective, fovy, aspect, zNear, zFar);
}

}  // extern "C"
