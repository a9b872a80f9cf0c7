// The password dialogs of the host password service. The change dialog (x11_password.cpp) also asks for
// one password that a caller checks; the screen-saver password check (VerifyScreenSavePwd, x11_verify.cpp) is built on
// that.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32.h"

namespace platform::x11 {

// What the check of a typed password found.
enum class Checked {
    accepted,    // the dialog closes
    refused,     // the message says why; the field is emptied and the dialog stays open
    unreadable,  // the stored password cannot be read: the dialog shows the message alone, and no field
};

struct PasswordPrompt {
    const char* title = "";
    const char* message = "";  // the line above the field
    const char* label = "";    // the field's label
    // When set, the stored password cannot be read: the dialog shows only this text, as an error.
    const char* unreadable = nullptr;
    // Called with the typed password when the user presses OK; sets `*message` unless it accepts.
    Checked (*check)(const char* password, std::size_t length, std::string* message, void* context) = nullptr;
    void* context = nullptr;
};

// Asks for a password in a modal dialog with one masked field, owned by `owner` when that is a window.
// 0 once `check` accepted a password, ERROR_CANCELLED when the user cancelled (Esc, Cancel, the close
// box), ERROR_ACCESS_DENIED when the stored password cannot be read or the dialog could not open (no
// display), ERROR_INVALID_PARAMETER while another dialog is open.
win32::DWORD ask_password(const PasswordPrompt& prompt, win32::HWND owner);

// A password file that cannot be read: says so on standard error in one line (the file, why, and how to
// reset it) and gives the text a dialog shows. `changing`: for the change dialog, else for the check.
std::string unreadable_notice(const std::string& path, const std::string& reason, bool changing);

// A new password that could not be saved (`why` as the store gives it, "cannot be written (...)"): says so
// on standard error in one line naming the file and why, and gives the text the change dialog shows.
std::string save_failure_notice(const std::string& path, const std::string& why);

}  // namespace platform::x11
