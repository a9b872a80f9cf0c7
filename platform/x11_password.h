// The password dialogs of the host password service. The change dialog (x11_password.cpp) also asks for
// one password that a caller checks; the screen-saver password check (x11_verify.cpp) is built on that.
#pragma once

#include <cstddef>

#include "platform/win32.h"

namespace platform::x11 {

struct PasswordPrompt {
    const char* title = "";
    const char* message = "";  // the line above the field
    const char* label = "";    // the field's label
    // Called with the typed password when the user presses OK. True closes the dialog; false shows
    // `*error` as the message, empties the field and keeps the dialog open.
    bool (*check)(const char* password, std::size_t length, const char** error, void* context) = nullptr;
    void* context = nullptr;
};

// Asks for a password in a modal dialog with one masked field, owned by `owner` when that is a window.
// 0 once `check` accepted a password, ERROR_CANCELLED when the user cancelled (Esc, Cancel, the close
// box), another error code when the dialog could not open (no display, or another dialog is open).
win32::DWORD ask_password(const PasswordPrompt& prompt, win32::HWND owner);

// x11_verify.cpp: VerifyScreenSavePwd.
win32::BOOL verify_screen_save_pwd(win32::HWND owner);

}  // namespace platform::x11
