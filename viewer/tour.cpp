// The timed tour and the active-window watch.
#include "viewer/Form1.h"

void Form1::Timer1_Timer() {}
