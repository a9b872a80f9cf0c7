// Installing the program as a screen saver: a copy of the program file in the system directory, under
// the extension .scr. The copy goes through a temporary name and a rename, so a failed copy never leaves
// a half-written .scr behind; an existing one is replaced without asking.
#include <string>

#include "platform/win32.h"
#include "toolkit/app.h"
#include "toolkit/errors.h"
#include "toolkit/files.h"
#include "toolkit/text.h"
#include "viewer/Form1.h"

void Form1::ekran_koruyucu_yap() {
    constexpr win32::UINT buffer_size = 145;
    std::string buffer(buffer_size, '\0');
    const win32::UINT n = win32::GetSystemDirectoryA(buffer.data(), buffer_size);
    // Without a system directory the target would be "\<name>.scr", the root of the file system: the
    // copy stops with an error instead (as it does for a directory too long for the buffer).
    if (n == 0 || n >= buffer_size)
        throw toolkit::Error(toolkit::ERR_PATH_NOT_FOUND, "Path not found: the system directory");
    const std::string system_directory = toolkit::Left(buffer, n);
    const std::string source = toolkit::App.Path() + "\\" + toolkit::App.EXEName() + ".exe";
    const std::string target = system_directory + "\\" + toolkit::App.EXEName() + ".scr";
    toolkit::FileCopy(source, target);
}
