// The screen-saver password check: the stored Argon2id hash, checked in constant time, against what the
// user types into the password dialog. A wrong password says so and lets the user try again or cancel.
#include "platform/password_store.h"
#include "platform/x11_password.h"

namespace platform::x11 {

namespace {

bool matches_stored(const char* password, std::size_t length, const char** error, void* context) {
    const PasswordStore& store = *static_cast<const PasswordStore*>(context);
    if (store.verify(password, length)) return true;
    *error = store.state() == PasswordStore::State::Damaged ? "The stored password cannot be read."
                                                            : "The password is wrong. Try again, or cancel.";
    return false;
}

}  // namespace

win32::BOOL verify_screen_save_pwd(win32::HWND owner) {
    PasswordStore store = PasswordStore::for_user();
    if (store.state() == PasswordStore::State::Unset) return win32::TRUE;
    PasswordPrompt prompt;
    prompt.title = "Screen saver password";
    prompt.message = "Type the screen saver's password.";
    prompt.label = "Password:";
    prompt.check = matches_stored;
    prompt.context = &store;
    return ask_password(prompt, owner) == 0 ? win32::TRUE : win32::FALSE;
}

}  // namespace platform::x11
