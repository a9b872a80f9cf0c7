// The program's entry.
#include "platform/win32.h"
#include "toolkit/forms.h"
#include "viewer/Form1.h"

int main(int argc, char** argv) {
    toolkit::set_command_line(argc, argv);
    if (win32::FindWindowA(nullptr, saver_title) == 0) form1().Show();
    return toolkit::run_message_loop();
}
