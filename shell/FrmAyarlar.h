// FrmAyarlar: the settings window, a fixed window that shows the upper part of the help picture.
// It handles no event; closing it unloads it, and with no other form loaded the program ends.
#pragma once

#include "toolkit/forms.h"

class FrmAyarlar : public toolkit::Form {
public:
    FrmAyarlar();

    toolkit::PictureBox Picture1;  // help_picture, clipped at the control's height
};

// The one FrmAyarlar of the program, made on first use.
FrmAyarlar& frm_ayarlar();
