// Installing the program as a screen saver.
#include "viewer/Form1.h"

void Form1::ekran_koruyucu_yap() {}
