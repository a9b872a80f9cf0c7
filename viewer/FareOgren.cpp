/*
 * Reads the screen cursor into probe_point on each call and returns one of its coordinates.
 */
#include "viewer/FareOgren.h"

#include "viewer/GLdeklarace.h"

namespace FareÖğren {

win32::POINT probe_point;

std::int32_t cursor_x() {
    GLdeklarace::GetCursorPos(&probe_point);
    return probe_point.x;
}

std::int32_t cursor_y() {
    GLdeklarace::GetCursorPos(&probe_point);
    return probe_point.y;
}

}  // namespace FareÖğren
