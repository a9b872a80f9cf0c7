// The host-side services: the system directory, and the table entries for the registry and the
// screen-saver password check.
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/registry.h"
#include "platform/x11_internal.h"
#include "platform/x11_password.h"

namespace platform {

using namespace win32;

namespace {

UINT posix_GetSystemDirectoryA(char* buffer, UINT size) {
    const std::string path = user_path("ORVELANTO_SYSTEM_DIR", "XDG_DATA_HOME", ".local/share", "system");
    if (!private_folder(path)) return 0;
    if (buffer == nullptr || size <= path.size()) return static_cast<UINT>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<UINT>(path.size());
}

}  // namespace

void fill_host_services(Backend& t) {
    t.RegOpenKeyExA = registry::open_key;
    t.RegQueryValueExA = registry::query_value;
    t.RegCloseKey = registry::close_key;
    t.GetSystemDirectoryA = posix_GetSystemDirectoryA;
    t.VerifyScreenSavePwd = x11::verify_screen_save_pwd;
}

}  // namespace platform
