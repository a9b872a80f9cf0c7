// Keyboard commands and lighting presets.
#include "viewer/Form1.h"

void Form1::key_isle(std::int16_t& KeyCode) { tour_tick = 0; }

void Form1::picture_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) { key_isle(KeyCode); }
