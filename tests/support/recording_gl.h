// The tests' recording layer over OpenGL (target orv_recording_gl). A test executable that links it
// defines the GL entry points below itself, so the program's calls land here first; each is written to a
// log in order and then passed on to the real library, if the executable has one: the input tests run
// the real viewer on real Mesa (which does nothing while no context is current), the sphere test links
// no libGL at all and only reads the log.
//
// The log also takes marks from elsewhere (a SwapBuffers counted through the platform table), so one
// string shows what a command drew, in order.
#pragma once

#include <GL/gl.h>

#include <string>
#include <vector>

namespace recgl {

struct Call {
    std::string name;          // "glLightfv", ...
    std::vector<double> args;  // scalar arguments in order, then the values a pointer argument passed
};

// Every recorded call since the last clear().
const std::vector<Call>& calls();
void clear();

// The calls with that name, in order.
std::vector<Call> calls_named(const std::string& name);

// One letter per drawing step since the last clear():
//   M  the model-view matrix set from the view state (glScalef)
//   L  display list 1 replayed (glCallList)
//   N  display list 1 rebuilt (glNewList)
//   V  viewport and projection set (glViewport)
//   S  buffers swapped (mark_swap, from the platform table)
// so otoc records "MNS", Pohled "V", and the viewer's two redraws the traces below.
std::string redraw_trace();

inline const std::string list_redraw = "MLS";     // Form1::list_redraw: the display list replayed, swapped
inline const std::string full_redraw = "MNSVNS";  // Form1::full_redraw: otoc, Pohled, then the paint's "NS"

// For the platform-table SwapBuffers replacement.
void mark_swap();

}  // namespace recgl
