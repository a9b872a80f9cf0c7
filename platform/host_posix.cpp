// The host-side system directory. (The registry's entries are in registry.cpp, the password check in
// x11_verify.cpp.)
#include <cstring>
#include <string>

#include "platform/impl.h"
#include "platform/user_paths.h"

namespace platform::impl {

UINT GetSystemDirectoryA(char* buffer, UINT size) {
    const std::string path = user_path("ORVELANTO_SYSTEM_DIR", "XDG_DATA_HOME", ".local/share", "system");
    if (!private_folder(path)) return 0;
    if (buffer == nullptr || size <= path.size()) return static_cast<UINT>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<UINT>(path.size());
}

}  // namespace platform::impl
