// The host password service's change dialog: a modal window with masked fields for the current password
// (only when one is set), the new one and its confirmation. The password goes only into the password
// store as a hash; the typed text lives in fixed buffers that are wiped as soon as they are done with.
// The same dialog with one field asks for a password that a caller checks (ask_password). When the stored
// password cannot be read, the dialog shows only why, with no field, and changes nothing.
#include <sodium.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/impl.h"
#include "platform/password_store.h"
#include "platform/printable.h"
#include "platform/x11_internal.h"
#include "platform/x11_password.h"

namespace platform::x11 {

namespace {

using namespace win32;

// The most characters a field takes, as an edit control's text limit counts them; each is up to four
// bytes of UTF-8.
constexpr std::size_t max_password = 256;
constexpr std::size_t max_utf8 = 4;
constexpr int dialog_width = 380;
constexpr int margin = 14;
constexpr int row_height = 30;
constexpr int field_height = 22;
constexpr int button_width = 80;
constexpr int button_height = 24;

constexpr COLORREF face_colour = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF text_colour = RGB(0x00, 0x00, 0x00);
constexpr COLORREF error_colour = RGB(0xC0, 0x00, 0x00);
constexpr COLORREF field_colour = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF border_colour = RGB(0x80, 0x80, 0x80);
constexpr COLORREF focus_colour = RGB(0x00, 0x60, 0xC0);

FontSpec ui_font() {
    FontSpec f;
    f.face = "Liberation Sans";
    f.points = 10;
    return f;
}

struct Field {
    const char* label = "";
    char text[max_password * max_utf8] = {};
    std::size_t length = 0;  // bytes
    // What the mask shows and the limit counts: the characters, one first byte each.
    std::size_t characters() const {
        return static_cast<std::size_t>(std::count_if(text, text + length, [](char b) {
            return (static_cast<unsigned char>(b) & 0xC0) != 0x80;
        }));
    }
    void clear() {
        sodium_memzero(text, sizeof text);
        length = 0;
    }
};

enum { current_field = 0, new_field = 1, confirm_field = 2, no_field = 3 };

}  // namespace

// One password dialog; one at a time (state().password_dialog while it is open).
struct PasswordDialog {
    explicit PasswordDialog(PasswordStore s) : store(std::move(s)) {}
    PasswordStore store;
    HWND hwnd = 0;
    std::array<Field, 3> fields;
    // new_field when no password is set yet; no_field when the stored one cannot be read
    int first = current_field;
    int focus = current_field;
    int label_width = 0;
    int width = dialog_width;
    int line_height = 16;
    std::vector<std::string> message;  // its lines
    bool message_is_error = false;
    bool done = false;
    DWORD result = ERROR_CANCELLED;
    const PasswordPrompt* prompt = nullptr;  // ask_password: one field, checked by the prompt

    bool unreadable() const { return first == no_field; }
    // The first line of the message has a row of its own; more lines push the fields down.
    int message_height() const { return row_height + line_height * (static_cast<int>(message.size()) - 1); }
    int height() const { return margin * 2 + message_height() + row_height * (no_field - first) + button_height + 6; }
    RECT field_rect(int i) const {
        const int top = margin + message_height() + row_height * (i - first);
        return {margin + label_width + 10, top, width - margin, top + field_height};
    }
    // Without a field, OK alone closes the dialog and stands where Cancel would.
    RECT ok_rect() const {
        const int top = height() - margin - button_height;
        const int right = unreadable() ? width - margin : width - margin - button_width - 10;
        return {right - button_width, top, right, top + button_height};
    }
    RECT cancel_rect() const {
        if (unreadable()) return {};
        const int top = height() - margin - button_height;
        return {width - margin - button_width, top, width - margin, top + button_height};
    }
    void wipe() {
        for (Field& f : fields) f.clear();
    }
};

namespace {

bool inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void paint(PasswordDialog& d) {
    const HDC dc = GetDC(d.hwnd);
    const FontSpec font = ui_font();
    RECT all{0, 0, d.width, d.height()};
    FillRectColor(dc, &all, face_colour);
    for (std::size_t i = 0; i < d.message.size(); ++i)
        DrawTextUtf8(dc, margin, margin + d.line_height * static_cast<int>(i), d.message[i], font,
                     d.message_is_error ? error_colour : text_colour);
    for (int i = d.first; i < no_field; ++i) {
        const Field& f = d.fields[static_cast<std::size_t>(i)];
        const RECT r = d.field_rect(i);
        int w = 0, h = 0;
        MeasureTextUtf8(f.label, font, &w, &h);
        DrawTextUtf8(dc, margin, r.top + (field_height - h) / 2, f.label, font, text_colour);
        FillRectColor(dc, &r, field_colour);
        DrawBorder(dc, &r, i == d.focus ? focus_colour : border_colour);
        // One '*' per character typed.
        const std::string mask(std::min<std::size_t>(f.characters(), 40), '*');
        int mw = 0, mh = 0;
        MeasureTextUtf8(mask.empty() ? std::string("*") : mask, font, &mw, &mh);
        if (mask.empty()) mw = 0;
        DrawTextUtf8(dc, r.left + 4, r.top + (field_height - mh) / 2, mask, font, text_colour);
        if (i == d.focus) {
            const RECT caret{r.left + 5 + mw, r.top + 4, r.left + 6 + mw, r.bottom - 4};
            FillRectColor(dc, &caret, text_colour);
        }
    }
    draw_button(dc, d.ok_rect(), "OK", font, false);
    if (!d.unreadable()) draw_button(dc, d.cancel_rect(), "Cancel", font, false);
}

void repaint(PasswordDialog& d) { InvalidateRect(d.hwnd, nullptr, TRUE); }

// Sizes the dialog to its labels and message, within the screen's width; an open dialog follows.
void layout(PasswordDialog& d) {
    const FontSpec font = ui_font();
    const int old_width = d.width, old_height = d.height();
    d.label_width = 0;
    for (int i = d.first; i < no_field; ++i) {
        int w = 0, h = 0;
        MeasureTextUtf8(d.fields[static_cast<std::size_t>(i)].label, font, &w, &h);
        d.label_width = std::max(d.label_width, w);
    }
    int text_width = 0;
    for (const std::string& line : d.message) {
        int w = 0, h = 0;
        if (MeasureTextUtf8(line.empty() ? std::string(" ") : line, font, &w, &h)) {
            text_width = std::max(text_width, w);
            d.line_height = std::max(d.line_height, h + 2);
        }
    }
    d.width = std::clamp(text_width + 2 * margin, dialog_width,
                         std::max(dialog_width, GetSystemMetrics(SM_CXSCREEN) - 40));
    if (d.hwnd != 0 && (d.width != old_width || d.height() != old_height))
        SetWindowPos(d.hwnd, 0, 0, 0, d.width, d.height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void say(PasswordDialog& d, const std::string& text, bool error) {
    d.message = split_lines(text);
    d.message_is_error = error;
    layout(d);
}

// The stored password cannot be read: the fields go, and the dialog tells why until it is closed.
void show_unreadable(PasswordDialog& d, const std::string& text) {
    d.wipe();
    d.first = d.focus = no_field;
    say(d, text, true);
}

void finish(PasswordDialog& d, DWORD result) {
    d.result = result;
    d.done = true;
    d.wipe();
}

// OK: check the current password, then the confirmation, and store the new one. A wrong current password
// or a mismatch changes nothing and says so.
void accept(PasswordDialog& d) {
    if (d.unreadable()) {
        finish(d, ERROR_ACCESS_DENIED);
        return;
    }
    if (d.prompt != nullptr) {
        Field& typed = d.fields[confirm_field];
        std::string message;
        switch (d.prompt->check(typed.text, typed.length, &message, d.prompt->context)) {
            case Checked::accepted: finish(d, 0); break;
            case Checked::refused:
                say(d, message, true);
                typed.clear();
                break;
            case Checked::unreadable: show_unreadable(d, message); break;
        }
        return;
    }
    Field& current = d.fields[current_field];
    Field& fresh = d.fields[new_field];
    Field& confirm = d.fields[confirm_field];
    PasswordStore::Reading reading = d.store.examine();
    if (reading.state == PasswordStore::State::Damaged) {
        show_unreadable(d, unreadable_notice(d.store.path(), reading.reason, true));
        return;
    }
    if (d.first == current_field) {
        if (reading.state == PasswordStore::State::Set && !d.store.verify(current.text, current.length, &reading)) {
            if (reading.state == PasswordStore::State::Damaged) {
                show_unreadable(d, unreadable_notice(d.store.path(), reading.reason, true));
                return;
            }
            say(d, "The current password is wrong; nothing was changed.", true);
            current.clear();
            d.focus = current_field;
            return;
        }
    } else if (reading.state != PasswordStore::State::Unset) {
        // A password was set elsewhere while this dialog was open: it is not replaced unasked.
        say(d, "A password was set meanwhile; close this dialog and open it again.", true);
        return;
    }
    if (fresh.length != confirm.length || sodium_memcmp(fresh.text, confirm.text, fresh.length) != 0) {
        say(d, "The new passwords do not match; nothing was changed.", true);
        fresh.clear();
        confirm.clear();
        d.focus = new_field;
        return;
    }
    std::string why;
    if (!d.store.store(fresh.text, fresh.length, &why)) {
        say(d, save_failure_notice(d.store.path(), why), true);
        return;
    }
    finish(d, 0);
}

// A character that can be typed into a field: not a control character (C0, DEL, C1), not half of a
// UTF-16 pair, within Unicode.
bool typeable(std::uint32_t c) {
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
}

// The character arrives as its code point and is kept as UTF-8. A full field takes nothing more and
// beeps, as an edit control at its text limit does.
void type_character(Field& f, std::uint32_t c) {
    if (f.characters() >= max_password) {
        XBell(display(), 0);
        XFlush(display());
        return;
    }
    char* out = f.text + f.length;
    std::size_t n = 0;
    if (c < 0x80) {
        out[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        out[n++] = static_cast<char>(0xC0 | (c >> 6));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out[n++] = static_cast<char>(0xE0 | (c >> 12));
        out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out[n++] = static_cast<char>(0xF0 | (c >> 18));
        out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    f.length += n;
}

// Backspace: the last character, all of its bytes.
void erase_character(Field& f) {
    while (f.length > 0) {
        const unsigned char c = static_cast<unsigned char>(f.text[--f.length]);
        f.text[f.length] = 0;
        if ((c & 0xC0) != 0x80) break;  // the first byte of the character
    }
}

LRESULT dialog_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PasswordDialog* d = state().password_dialog;
    if (d == nullptr || hwnd != d->hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_PAINT: paint(*d); return 0;
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_RETURN:
                    if (d->focus < confirm_field) ++d->focus;
                    else accept(*d);
                    break;
                case VK_TAB: d->focus = d->focus < confirm_field ? d->focus + 1 : d->first; break;
                case VK_UP:
                    if (d->focus > d->first) --d->focus;
                    break;
                case VK_DOWN:
                    if (d->focus < confirm_field) ++d->focus;
                    break;
                case VK_ESCAPE: finish(*d, ERROR_CANCELLED); break;
                case VK_BACK:
                    if (!d->unreadable()) erase_character(d->fields[static_cast<std::size_t>(d->focus)]);
                    break;
                default: return 0;
            }
            if (!d->done) repaint(*d);
            return 0;
        case WM_CHAR:
            if (typeable(static_cast<std::uint32_t>(wParam)) && !d->unreadable()) {
                type_character(d->fields[static_cast<std::size_t>(d->focus)], static_cast<std::uint32_t>(wParam));
                repaint(*d);
            }
            return 0;
        case WM_LBUTTONDOWN: {
            const int x = static_cast<std::int16_t>(LOWORD(static_cast<std::uint32_t>(lParam)));
            const int y = static_cast<std::int16_t>(HIWORD(static_cast<std::uint32_t>(lParam)));
            if (inside(d->ok_rect(), x, y)) {
                accept(*d);
            } else if (inside(d->cancel_rect(), x, y)) {
                finish(*d, ERROR_CANCELLED);
            } else {
                for (int i = d->first; i < no_field; ++i)
                    if (inside(d->field_rect(i), x, y)) d->focus = i;
            }
            if (!d->done) repaint(*d);
            return 0;
        }
        case WM_CLOSE: finish(*d, ERROR_CANCELLED); return 0;
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Lays the dialog out, shows it owned by `owner` and runs it until it is answered.
DWORD run(PasswordDialog& d, HWND owner, const char* title) {
    layout(d);
    state().password_dialog = &d;
    // The owner, ours or another process's, makes the dialog transient for it (WM_TRANSIENT_FOR).
    d.hwnd = create_dialog(title, d.width, d.height(), IsWindow(owner) ? owner : 0, dialog_proc);
    if (d.hwnd == 0) {
        state().password_dialog = nullptr;
        return ERROR_ACCESS_DENIED;
    }
    run_dialog(d.hwnd, d.done);
    d.wipe();
    state().password_dialog = nullptr;
    return d.done ? d.result : ERROR_CANCELLED;
}

}  // namespace

DWORD ask_password(const PasswordPrompt& prompt, HWND owner) {
    if (state().password_dialog != nullptr) return ERROR_INVALID_PARAMETER;  // one dialog at a time
    if (display() == nullptr) return ERROR_ACCESS_DENIED;
    PasswordDialog d(PasswordStore(""));
    d.prompt = &prompt;
    d.fields[confirm_field].label = prompt.label;
    if (prompt.unreadable != nullptr) {
        show_unreadable(d, prompt.unreadable);
    } else {
        d.first = d.focus = confirm_field;
        say(d, prompt.message, false);
    }
    return run(d, owner, prompt.title);
}

std::string unreadable_notice(const std::string& path, const std::string& reason, bool changing) {
    const std::string shown = path.empty() ? "(none)" : path;
    const std::string line = "orvelanto: the stored password cannot be read: " + shown + " " + reason + "; " +
                             (changing ? "remove that file to reset the password, then set a new one"
                                       : "no password is accepted until that file is removed");
    std::fprintf(stderr, "%s\n", printable(line).c_str());
    return "The stored password cannot be read. The password file\n" + shown + "\n" + reason + ".\n" +
           (changing ? "To reset the password, remove that file, then open this dialog again to set a new "
                       "one.\nNothing was changed."
                     : "No password is accepted until that file is removed.");
}

std::string save_failure_notice(const std::string& path, const std::string& why) {
    const std::string shown = path.empty() ? "(none)" : path;
    const std::string line = "orvelanto: the password could not be saved: " + shown + " " + why +
                             "; nothing was changed";
    std::fprintf(stderr, "%s\n", printable(line).c_str());
    return "The password could not be saved; nothing was changed. The password file\n" + shown + "\n" + why + ".";
}

}  // namespace platform::x11

namespace platform::impl {

using namespace x11;

DWORD PwdChangePasswordA(const char* provider, HWND owner, DWORD, DWORD) {
    if (provider == nullptr || strcasecmp(provider, "SCRSAVE") != 0) return ERROR_INVALID_PARAMETER;
    if (state().password_dialog != nullptr) return ERROR_INVALID_PARAMETER;  // one dialog at a time
    Display* dpy = display();
    if (dpy == nullptr) return ERROR_ACCESS_DENIED;

    PasswordDialog d(PasswordStore::for_user());
    d.fields[current_field].label = "Current password:";
    d.fields[new_field].label = "New password:";
    d.fields[confirm_field].label = "Confirm new password:";
    const PasswordStore::Reading reading = d.store.examine();
    if (reading.state == PasswordStore::State::Damaged) {
        show_unreadable(d, unreadable_notice(d.store.path(), reading.reason, true));
    } else {
        d.first = d.focus = reading.state == PasswordStore::State::Unset ? new_field : current_field;
        say(d,
            d.first == new_field ? "Type a password for the screen saver."
                                 : "Type the current password, then a new one.",
            false);
    }
    return run(d, owner, "Change password");
}

}  // namespace platform::impl
