// FrmÖnizleme: the preview form. It is loaded but never shown; its black picture, with the title labels,
// is lent to the host's preview window, and a watchdog unloads the form (ending the program) once the
// host's window is gone or the host has taken the picture back.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/forms.h"

class FrmÖnizleme : public toolkit::Form {
public:
    FrmÖnizleme();

    toolkit::Timer Timer1;         // the 400 ms watchdog, running from the load
    toolkit::PictureBox Picture1;  // the black picture that goes into the host's window
    // The label control array: members 0, 1, 3, 4 and 5 lie on Picture1, member 2 on the form.
    std::array<toolkit::Label, 6> Label1;

    void Form_Load() override;
    void Form_Unload(std::int16_t& Cancel) override;
    void Timer1_Timer();
};

// The one FrmÖnizleme of the program, made on first use.
FrmÖnizleme& frm_önizleme();
