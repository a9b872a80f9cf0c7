// Mouse look and wheel zoom.
#include "viewer/Form1.h"

void Form1::opengl_hareket(std::int32_t& X, std::int32_t& Y) {}

void Form1::scroll_move(std::int32_t& wParam) {}

void Form1::picture_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) { tour_tick = 0; }
