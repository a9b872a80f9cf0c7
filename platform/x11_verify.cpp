// The screen-saver password check: the stored Argon2id hash, checked in constant time, against what the
// user types into the password dialog. A wrong password says so and lets the user try again or cancel; a
// password file that cannot be read accepts nothing and says which file and why.
#include "platform/impl.h"
#include "platform/password_store.h"
#include "platform/x11_password.h"

namespace platform::x11 {

namespace {

Checked matches_stored(const char* password, std::size_t length, std::string* message, void* context) {
    const PasswordStore& store = *static_cast<const PasswordStore*>(context);
    PasswordStore::Reading reading;
    if (store.verify(password, length, &reading)) return Checked::accepted;
    if (reading.state == PasswordStore::State::Damaged) {
        *message = unreadable_notice(store.path(), reading.reason, false);
        return Checked::unreadable;
    }
    *message = "The password is wrong. Try again, or cancel.";
    return Checked::refused;
}

}  // namespace

}  // namespace platform::x11

namespace platform::impl {

using namespace x11;

BOOL VerifyScreenSavePwd(HWND owner) {
    PasswordStore store = PasswordStore::for_user();
    const PasswordStore::Reading reading = store.examine();
    if (reading.state == PasswordStore::State::Unset) return win32::TRUE;
    PasswordPrompt prompt;
    prompt.title = "Screen saver password";
    prompt.message = "Type the screen saver's password.";
    prompt.label = "Password:";
    prompt.check = matches_stored;
    prompt.context = &store;
    std::string notice;
    if (reading.state == PasswordStore::State::Damaged) {
        notice = unreadable_notice(store.path(), reading.reason, false);
        prompt.unreadable = notice.c_str();
    }
    return ask_password(prompt, owner) == 0 ? TRUE : FALSE;
}

}  // namespace platform::impl
