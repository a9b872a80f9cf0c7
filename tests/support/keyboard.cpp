/*
 * Turns characters into keysyms and sends them as XTest key events. The constructor copies the
 * server's keymap once and picks the spare key codes; find() then looks for a keysym first among
 * the codes this object bound, then in that copied map, and only then binds the highest spare code
 * left. tap() and type() go through find(), so an unmapped keysym is bound on its first use. The
 * destructor writes the copied keysyms back onto every code it bound.
 */
#include "tests/support/keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

namespace orv_test {

namespace {

// Legacy keysyms of the letters the tests type (Turkish, Cyrillic, Greek, the euro sign), as layouts
// send them; code point first.
constexpr std::pair<char32_t, KeySym> legacy[] = {
    {U'ş', XK_scedilla},          {U'Ş', XK_Scedilla},    {U'ğ', XK_gbreve},      {U'Ğ', XK_Gbreve},
    {U'ı', XK_idotless},          {U'İ', XK_Iabovedot},   {U'а', XK_Cyrillic_a},  {U'д', XK_Cyrillic_de},
    {U'л', XK_Cyrillic_el},       {U'о', XK_Cyrillic_o},  {U'п', XK_Cyrillic_pe}, {U'р', XK_Cyrillic_er},
    {U'ь', XK_Cyrillic_softsign}, {U'α', XK_Greek_alpha}, {U'β', XK_Greek_beta},  {U'γ', XK_Greek_gamma},
    {U'δ', XK_Greek_delta},       {U'€', XK_EuroSign},
};

// A key code is spare when it has no keysym, or only vendor keys (XF86...) that no test presses, and no
// modifier.
bool spare(const KeySym* syms, int per_code) {
    // The range 0x10080000 to 0x1008FFFF holds the vendor (XF86) keysyms.
    return std::all_of(syms, syms + per_code,
                       [](KeySym s) { return s == NoSymbol || (s >= 0x10080000 && s <= 0x1008FFFF); });
}

}  // namespace

// The lead byte gives the number of continuation bytes. For "ş" (C5 9F): C5 gives one, masked with
// 0x1F it is 5, and (5 << 6) | 0x1F is 0x15F. A sequence cut short at the end keeps the bits read
// so far.
std::u32string code_points(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i++]);
        const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        char32_t c = more == 0 ? lead : lead & (0x3F >> more);
        for (int k = 0; k < more && i < utf8.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i++]) & 0x3F);
        out.push_back(c);
    }
    return out;
}

KeySym Keyboard::keysym_of(char32_t c) {
    switch (c) {
        case U'\b': return XK_BackSpace;
        case U'\t': return XK_Tab;
        case U'\n': return XK_Return;
        case U'\x1b': return XK_Escape;
        default: break;
    }
    // Printable ASCII and Latin-1 keysyms have the code point's own value.
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return c;
    for (const auto& [point, sym] : legacy)
        if (point == c) return sym;
    // Unicode keysyms are the code point plus 0x01000000; for example U+0436 gives 0x01000436.
    return 0x01000000 + c;
}

Keyboard::Keyboard(Display* display) : display_(display) {
    int max_code = 0;
    XDisplayKeycodes(display_, &min_code_, &max_code);
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_code_), max_code - min_code_ + 1, &per_code_);
    // Without a keymap both map_ and spare_ stay empty, so find() fails for every keysym.
    if (map == nullptr) return;
    map_.assign(map, map + static_cast<std::size_t>((max_code - min_code_ + 1) * per_code_));
    XFree(map);
    XModifierKeymap* modifiers = XGetModifierMapping(display_);
    const auto modifier = [&](unsigned code) {
        for (int i = 0; modifiers != nullptr && i < 8 * modifiers->max_keypermod; ++i)
            if (modifiers->modifiermap[i] == code) return true;
        return false;
    };
    // Taken from the top (the back of the list), away from the keys a test presses by name.
    for (int code = min_code_ + 1; code <= max_code; ++code)
        if (spare(&map_[static_cast<std::size_t>((code - min_code_) * per_code_)], per_code_) &&
            !modifier(static_cast<unsigned>(code)))
            spare_.push_back(static_cast<unsigned>(code));
    if (modifiers != nullptr) XFreeModifiermap(modifiers);
}

Keyboard::~Keyboard() {
    // Each bound code gets back all per_code_ keysyms it had in the copied map.
    for (const auto& [sym, code] : bound_)
        XChangeKeyboardMapping(display_, static_cast<int>(code), per_code_,
                               &map_[static_cast<std::size_t>((static_cast<int>(code) - min_code_) * per_code_)], 1);
    XSync(display_, False);
}

// `shift` is set only when the keysym is found on the key's second level and not on its first.
bool Keyboard::find(KeySym sym, Key* key) {
    if (const auto it = bound_.find(sym); it != bound_.end()) {
        *key = {it->second, false};
        return true;
    }
    for (std::size_t i = 0; per_code_ > 0 && i < map_.size(); i += static_cast<std::size_t>(per_code_)) {
        const auto code = static_cast<unsigned>(min_code_) +
                          static_cast<unsigned>(i) / static_cast<unsigned>(per_code_);
        if (map_[i] == sym || (per_code_ > 1 && map_[i + 1] == sym)) {
            // A key code this keyboard bound to something else no longer sends its old keysym.
            if (std::any_of(bound_.begin(), bound_.end(), [&](const auto& b) { return b.second == code; })) continue;
            *key = {code, map_[i] != sym};
            return true;
        }
    }
    if (spare_.empty()) return false;
    const unsigned code = spare_.back();
    spare_.pop_back();
    // The keysym on both levels: a single one would be taken as a letter's lower and upper case.
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(display_, static_cast<int>(code), 2, both, 1);
    // The sync makes the server apply the new mapping before any key event that uses it is sent.
    XSync(display_, False);
    bound_[sym] = code;
    *key = {code, false};
    return true;
}

// Stops at the first character that gets no key, so the characters before it stay bound.
bool Keyboard::bind(const std::vector<std::string>& texts) {
    Key key;
    for (const std::string& text : texts)
        for (char32_t c : code_points(text))
            if (!find(keysym_of(c), &key)) return false;
    return true;
}

bool Keyboard::tap(KeySym sym) {
    Key key;
    if (!find(sym, &key)) return false;
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    // A shifted key cannot be typed when no key sends Shift_L, so nothing is sent at all.
    if (key.shift && shift == 0) return false;
    if (key.shift) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XTestFakeKeyEvent(display_, static_cast<KeyCode>(key.code), True, CurrentTime);
    XTestFakeKeyEvent(display_, static_cast<KeyCode>(key.code), False, CurrentTime);
    if (key.shift) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    // The sync makes sure the events have reached the server before tap() returns.
    XSync(display_, False);
    return true;
}

bool Keyboard::type(const std::string& utf8) {
    for (char32_t c : code_points(utf8))
        if (!tap(keysym_of(c))) return false;
    return true;
}

}  // namespace orv_test
