// Typing any text through XTest as a keyboard layout sends it: a character whose keysym the server's
// keymap lacks (Turkish, Greek, Cyrillic letters, ...) gets a spare key code of its own first
// (XChangeKeyboardMapping), so that the program under test reads it from a real key event.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/xharness/xharness.h"  // Display and KeySym, without Xlib's macros

namespace orv_test {

class Keyboard {
public:
    explicit Keyboard(Display* display);
    ~Keyboard();  // the key codes it bound get their keysyms back
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // The keysym a layout sends for a character: the Latin-1 or legacy keysym where one exists (the
    // table below holds those the tests type), else the Unicode keysym.
    static KeySym keysym_of(char32_t c);

    // Binds the keysyms of every character of the UTF-8 texts now, before a program that reads them
    // starts. A key code is never bound twice, so a key event still waiting in a program reads the same
    // keysym later. False when no spare key code is left.
    bool bind(const std::vector<std::string>& texts);
    // Presses and releases the key of `sym` (with Shift when the keymap has it shifted), binding it first
    // when needed; false when no key could be found for it.
    bool tap(KeySym sym);
    // Types UTF-8 text key by key; "\b" is Backspace, "\t" Tab, "\n" Return, "\x1b" Escape.
    bool type(const std::string& utf8);

private:
    struct Key {
        unsigned code = 0;
        bool shift = false;
    };
    bool find(KeySym sym, Key* key);

    Display* display_;
    int min_code_ = 0, per_code_ = 0;
    std::vector<KeySym> map_;      // the keymap as it was, per_code_ keysyms per key code from min_code_
    std::vector<unsigned> spare_;  // key codes nothing needs, not yet bound
    std::map<KeySym, unsigned> bound_;
};

// The code points of UTF-8 text (the tests' own strings: well formed).
std::u32string code_points(const std::string& utf8);

}  // namespace orv_test
