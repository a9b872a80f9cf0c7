// Runs EkranKoruYordam::verify_password in a process of its own and prints its answer, for the test that
// types into the password dialog.
#include <cstdio>

#include "shell/EkranKoruYordamHost.h"
#include "toolkit/app.h"

int main(int argc, char** argv) {
    toolkit::set_command_line(argc, argv);
    const bool verified = EkranKoruYordam::verify_password();
    std::printf("verify_password %d\n", verified ? 1 : 0);
    std::fflush(stdout);
    toolkit::End();
}
