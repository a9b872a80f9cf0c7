// EkranKoruYordam's host-side routines, which no start-up mode calls: the screen-saver password check,
// the password-required flag of the desktop settings and the registry text reader behind it.
#pragma once

#include <string>

#include "platform/win32.h"

namespace EkranKoruYordam {

// Asks the host's password service to verify the screen-saver password, with Form1's window (which loads
// Form1 when it is not loaded) as the dialog's owner. True when the password was verified.
bool verify_password();

// True when the desktop settings ask for a screen-saver password ("ScreenSaveUsePassword" under
// HKEY_CURRENT_USER "Control Panel\Desktop" reads as a number other than 0). False on every failure of the
// read, a number too large to read included.
bool password_required();

// One registry value as text: a REG_DWORD as its number with at least three digits ("001"), cut like the
// rest to the data's size less one; any other type as its bytes without the last (a string's NUL). The
// empty text when the root is none of the seven predefined ones (the registry is not touched then), the
// key cannot be opened, or the value is missing or longer than 255 bytes.
std::string query_registry_text(const win32::HKEY& root, const std::string& path, const std::string& name);

}  // namespace EkranKoruYordam
