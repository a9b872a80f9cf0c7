// The program file's path, the folder that stands for drive C: and the per-user paths of the backend.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/x11_internal.h"

namespace platform {

using namespace win32;

namespace {

DWORD posix_GetModuleFileNameA(void*, char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) {
        buffer[0] = '\0';
        return 0;
    }
    path.resize(static_cast<std::size_t>(n));
    // Truncated to fit, always terminated; a truncated name returns the buffer's size.
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
    return copied < path.size() ? size : static_cast<DWORD>(copied);
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

std::string home_folder() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "";
}

// mkdir -p with mode 0700 for every folder it makes.
bool make_folders(const std::string& path) {
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string prefix = path.substr(0, pos);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Drive C: lives at $ORVELANTO_DRIVE_C, else $XDG_DATA_HOME/orvelanto/drive_c, else
// ~/.local/share/orvelanto/drive_c.
BOOL posix_GetDriveRootA(char letter, std::string* out) {
    if (out == nullptr || (letter != 'C' && letter != 'c')) return FALSE;
    std::string path = user_path("ORVELANTO_DRIVE_C", "XDG_DATA_HOME", ".local/share", "drive_c");
    if (!private_folder(path)) return FALSE;
    *out = path;
    return TRUE;
}

}  // namespace

// Only absolute paths count; a trailing '/' is dropped.
std::string user_path(const char* env_name, const char* xdg_env, const char* home_default, const char* leaf) {
    std::string path = env(env_name);
    if (path.empty()) {
        std::string base = env(xdg_env);
        if (base.empty() || base[0] != '/') {
            const std::string home = home_folder();
            if (home.empty() || home[0] != '/') return "";
            base = home + "/" + home_default;
        }
        path = base + "/orvelanto/" + leaf;
    }
    if (path[0] != '/') return "";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool private_folder(const std::string& path) {
    if (path.empty() || !make_folders(path)) return false;
    // The folder itself must be a real folder of this user: no symbolic link in its place (O_NOFOLLOW),
    // nobody else's. Checked on the open descriptor so nothing can be swapped in between.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    // Never a shared place: a folder that others may write into is refused, and left as it is (it may be
    // /tmp, which must not be touched).
    if (ok && (st.st_mode & 022) != 0) ok = false;
    close(fd);
    return ok;
}

void fill_posix_files(Backend& t) {
    t.GetModuleFileNameA = posix_GetModuleFileNameA;
    t.GetDriveRootA = posix_GetDriveRootA;
}

}  // namespace platform
