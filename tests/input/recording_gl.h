// A recording layer over OpenGL for the input tests. The test executable defines the GL entry points
// below itself, so the program's calls land here first; each is written to a log and then passed on to
// the real library (which does nothing while no context is current).
//
// The log also takes marks from elsewhere (a SwapBuffers counted through the platform table), so one
// string shows what a command drew, in order.
#pragma once

#include <GL/gl.h>

#include <array>
#include <string>
#include <vector>

namespace recgl {

struct Call {
    std::string name;            // "glLightfv", ...
    std::vector<double> args;    // scalar arguments in order, then the values a pointer argument passed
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
// so list_redraw is "MLS", otoc "MNS", Pohled "V" and full_redraw "MNSVNS".
std::string redraw_trace();

// For the platform-table SwapBuffers replacement.
void mark_swap();

}  // namespace recgl
