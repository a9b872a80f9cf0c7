// The program's entry: the start-up procedure picks the mode, then the program lives while a form is loaded.
#include <cstdio>
#include <string>

#include "platform/display.h"
#include "platform/printable.h"
#include "shell/EkranKoruYordam.h"
#include "toolkit/app.h"

int main(int argc, char** argv) {
    toolkit::set_command_line(argc, argv);
    // Every mode opens a window or a dialog: without a display, say which one was tried and stop before
    // anything opens. A switch that opens nothing needs none and ends as it always does.
    const std::string switch_text = EkranKoruYordam::read_switch(toolkit::Command());
    if (EkranKoruYordam::mode_of(switch_text) != EkranKoruYordam::Mode::None) {
        const std::string problem = platform::display_problem();
        if (!problem.empty()) {
            // The display's name comes from the environment: escaped, it cannot rewrite the terminal.
            std::fprintf(stderr, "orvelanto: %s\n", platform::printable(problem).c_str());
            return 1;
        }
    }
    EkranKoruYordam::Main();
    return toolkit::run_message_loop();
}
