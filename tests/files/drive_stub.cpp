// Stand-in for the platform's drive C: until the platform layer provides it: $ORVELANTO_DRIVE_C, made
// with mode 0700 when missing; a link or anything but a folder in its place is refused. Weak, so the
// platform's own definition takes its place wherever that is linked in.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/win32.h"

namespace win32 {

__attribute__((weak)) BOOL GetDriveRootA(char letter, std::string* path) {
    const char* root = std::getenv("ORVELANTO_DRIVE_C");
    if (letter != 'C' || path == nullptr || root == nullptr || *root == '\0') return FALSE;
    if (::mkdir(root, 0700) != 0 && errno != EEXIST) return FALSE;
    struct stat st {};
    if (::lstat(root, &st) != 0 || !S_ISDIR(st.st_mode)) return FALSE;
    *path = root;
    return TRUE;
}

}  // namespace win32
