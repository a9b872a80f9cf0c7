// EkranKoruYordam's host-side routines.
#include "shell/EkranKoruYordamHost.h"

#include "toolkit/errors.h"
#include "toolkit/text.h"
#include "viewer/Form1.h"

namespace EkranKoruYordam {

using namespace win32;

bool verify_password() { return VerifyScreenSavePwd(form1().hWnd()) != FALSE; }

bool password_required() {
    const std::string text = query_registry_text(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaveUsePassword");
    // A number too large to read ("1e400", "&HFFFFFFFFFFFFFFFFFFFF") fails like any other unreadable value.
    try {
        return toolkit::Val(text) != 0;
    } catch (const toolkit::Error&) {
        return false;
    }
}

std::string query_registry_text(const HKEY& root, const std::string& path, const std::string& name) {
    if (root < HKEY_CLASSES_ROOT || root > HKEY_DYN_DATA) return "";
    HKEY key = 0;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    DWORD size = 255;
    std::string buffer(255, ' ');
    DWORD type = 0;
    std::string text;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
            ERROR_SUCCESS &&
        size > 0) {
        if (type == REG_DWORD) {
            // The four bytes as an unsigned number, held in single precision as the text is made.
            const auto byte = [&](int i) {
                return static_cast<double>(static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]));
            };
            const float number =
                static_cast<float>(byte(0) + 256.0 * byte(1) + 65536.0 * byte(2) + 16777216.0 * byte(3));
            text = toolkit::Format(number, "000");
        } else {
            text = buffer;
        }
        // Every value is cut to its size less one: a string's NUL goes, and a REG_DWORD keeps three digits.
        text = toolkit::Left(text, size - 1);
    }
    RegCloseKey(key);
    return text;
}

}  // namespace EkranKoruYordam
