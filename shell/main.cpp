// The program's entry: the start-up procedure picks the mode, then the program lives while a form is loaded.
#include "shell/EkranKoruYordam.h"
#include "toolkit/forms.h"
#include "viewer/Form1.h"

int main(int argc, char** argv) {
    toolkit::set_command_line(argc, argv);
    toolkit::App.Title = application_title();
    EkranKoruYordam::Main();
    return toolkit::run_message_loop();
}
