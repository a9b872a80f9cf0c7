// The program file's path, the folder that stands for drive C: and the per-user paths of the backend.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/impl.h"
#include "platform/printable.h"
#include "platform/user_paths.h"

namespace platform {

using namespace win32;

namespace {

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

// Opens the folder at the absolute `path` for use through the returned descriptor (O_PATH), making
// each missing part with mode 0700 on the way. The folder itself must be a real folder, not a symbolic
// link, owned by this user, with none of the `forbidden` permission bits. On refusal or failure `why` says
// why, the folders this call made are removed again (only those, and only while still empty), and -1 is
// returned.
int open_own_folder(const std::string& path, mode_t forbidden, std::string* why) {
    if (path.empty() || path[0] != '/') {
        *why = "no absolute path";
        return -1;
    }
    if (path.size() >= PATH_MAX) {
        *why = "the path is longer than the system takes";
        return -1;
    }
    std::vector<std::string> parts;
    for (std::size_t begin = 1; begin <= path.size();) {
        std::size_t slash = path.find('/', begin);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(begin, slash - begin);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        begin = slash + 1;
    }
    struct Made {
        int parent;  // an own descriptor of the folder it was made in
        std::string name;
    };
    std::vector<Made> made;
    auto undo = [&made] {
        for (auto it = made.rbegin(); it != made.rend(); ++it) unlinkat(it->parent, it->name.c_str(), AT_REMOVEDIR);
    };
    auto forget = [&made] {
        for (const Made& m : made) close(m.parent);
        made.clear();
    };
    auto fail = [&](int folder, const std::string& reason) {
        if (folder >= 0) close(folder);
        undo();
        forget();
        *why = reason;
        return -1;
    };

    int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return fail(-1, std::strerror(errno));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const char* part = parts[i].c_str();
        // A link on the way is the user's own arrangement; a link in the folder's own place is refused.
        const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (i + 1 == parts.size() ? O_NOFOLLOW : 0);
        int next = openat(folder, part, flags);
        if (next < 0 && errno == ENOENT) {
            if (mkdirat(folder, part, 0700) == 0) {
                const int parent = fcntl(folder, F_DUPFD_CLOEXEC, 0);
                if (parent < 0) {
                    unlinkat(folder, part, AT_REMOVEDIR);
                    return fail(folder, std::strerror(errno));
                }
                made.push_back({parent, parts[i]});
            } else if (errno != EEXIST) {
                return fail(folder, "cannot make \"" + parts[i] + "\": " + std::strerror(errno));
            }
            next = openat(folder, part, flags | O_NOFOLLOW);
        }
        if (next < 0) {
            const int err = errno;
            struct stat st {};
            if (fstatat(folder, part, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return fail(folder, "it is a symbolic link");
            return fail(folder, "cannot open \"" + parts[i] + "\": " + std::strerror(err));
        }
        close(folder);
        folder = next;
    }
    struct stat st {};
    if (fstat(folder, &st) != 0) return fail(folder, std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fail(folder, "not a folder");
    if (st.st_uid != geteuid())
        return fail(folder, "it is owned by user " + std::to_string(st.st_uid) + ", not by this user (" +
                                std::to_string(geteuid()) + ")");
    if ((st.st_mode & forbidden) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return fail(folder, std::string("its mode ") + mode + " lets others in");
    }
    forget();
    return folder;
}

// One line on stderr, its paths (from the environment) escaped; the same line again says nothing new, so
// each file statement may ask.
void report_once(const std::string& text) {
    static std::mutex lock;
    static std::string last;
    const std::string line = std::string(program_invocation_short_name) + ": " + printable(text) + "\n";
    std::lock_guard guard(lock);
    if (line == last) return;
    last = line;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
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
    // Never a shared place: a folder that others may write into is refused, and left as it is (it may be
    // /tmp, which must not be touched).
    std::string why;
    const int fd = open_own_folder(path, 022, &why);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int open_private_folder(const std::string& path, std::string* why) {
    const int at = open_own_folder(path, 022, why);
    if (at < 0) return -1;
    const int fd = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) *why = std::string("cannot open it: ") + std::strerror(errno);
    close(at);
    return fd;
}

}  // namespace platform

namespace platform::impl {

DWORD GetModuleFileNameA(void*, char* buffer, DWORD size) {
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

// Drive C: lives at $ORVELANTO_DRIVE_C, else $XDG_DATA_HOME/orvelanto/drive_c, else
// ~/.local/share/orvelanto/drive_c. Nobody but the user may have any access to it.
BOOL GetDriveRootA(char letter, std::string* out, int* folder) {
    if (out == nullptr || (letter != 'C' && letter != 'c')) return FALSE;
    const std::string path = user_path("ORVELANTO_DRIVE_C", "XDG_DATA_HOME", ".local/share", "drive_c");
    if (path.empty()) {
        report_once("no folder for drive C: ORVELANTO_DRIVE_C, XDG_DATA_HOME or HOME must name an absolute path");
        return FALSE;
    }
    std::string why;
    const int fd = open_own_folder(path, 077, &why);
    if (fd < 0) {
        report_once("the folder for drive C: '" + path + "' is refused: " + why +
                    "; it must be a folder of this user with no access for anyone else (mode 0700)");
        return FALSE;
    }
    *out = path;
    if (folder != nullptr) *folder = fd;
    else close(fd);
    return TRUE;
}

}  // namespace platform::impl
