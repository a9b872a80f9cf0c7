// A recording stand-in for the few OpenGL entry points the sphere uses: linked instead of libGL, it
// keeps every call in order so a test can read the strips back.
#pragma once

#include <GL/gl.h>

#include <vector>

namespace recording_gl {

enum class Op { NewList, EndList, Clear, Begin, End, Color, TexCoord, Vertex };

struct Call {
    Op op;
    unsigned int e0 = 0, e1 = 0;    // enums and names
    float f[3] = {0, 0, 0};         // colour, texture coordinate or vertex
};

std::vector<Call>& calls();

}  // namespace recording_gl
