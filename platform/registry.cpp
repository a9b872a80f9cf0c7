// The read-only registry: a per-user file in the text format of registry exports, read anew each time a
// key is opened. An open key keeps the values it had when it was opened.
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/x11_internal.h"

namespace platform::registry {

using namespace win32;

namespace {

struct Root {
    HKEY handle;
    const char* name;  // folded
};
constexpr std::array<Root, 7> roots{{
    {HKEY_CLASSES_ROOT, "hkey_classes_root"},
    {HKEY_CURRENT_USER, "hkey_current_user"},
    {HKEY_LOCAL_MACHINE, "hkey_local_machine"},
    {HKEY_USERS, "hkey_users"},
    {HKEY_PERFORMANCE_DATA, "hkey_performance_data"},
    {HKEY_CURRENT_CONFIG, "hkey_current_config"},
    {HKEY_DYN_DATA, "hkey_dyn_data"},
}};

const char* root_name(HKEY key) {
    for (const Root& r : roots)
        if (r.handle == key) return r.name;
    return nullptr;
}

bool is_root_name(std::string_view folded) {
    return std::any_of(roots.begin(), roots.end(), [&](const Root& r) { return folded == r.name; });
}

// Rights that would change a key, or its security: nothing here grants them.
constexpr REGSAM write_rights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x0020 /* create link */ |
                                0x00010000 /* delete */ | 0x00040000 /* write DAC */ | 0x00080000 /* write owner */ |
                                0x10000000 /* generic all */ | 0x40000000 /* generic write */;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to `max_digits` hexadecimal digits and nothing else.
std::optional<std::uint32_t> hex_number(std::string_view digits, std::size_t max_digits) {
    if (digits.empty() || digits.size() > max_digits) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}

bool starts_with_folded(std::string_view text, std::string_view folded_prefix) {
    return text.size() >= folded_prefix.size() && fold(text.substr(0, folded_prefix.size())) == folded_prefix;
}

// The file's lines, each without its line end and the blanks around it.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = trim(text_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// "HKEY_CURRENT_USER\Control Panel" folded; nothing when the root is unknown or a part is empty.
std::optional<std::string> section_path(std::string_view text) {
    std::string path = fold(text);
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const std::size_t end = path.find('\\', start);
        const std::string_view part = std::string_view(path).substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || (first && !is_root_name(part))) return std::nullopt;
        if (end == std::string::npos) return path;
        start = end + 1;
    }
}

// A subkey as a caller names it, folded: empty for the key itself; one trailing '\' is allowed. Nothing
// when a part is empty.
std::optional<std::string> relative_path(const char* subkey) {
    std::string_view text = subkey != nullptr ? subkey : "";
    if (!text.empty() && text.back() == '\\') text.remove_suffix(1);
    if (subkey != nullptr && subkey[0] != '\0' && text.empty()) return std::nullopt;  // "\" alone
    std::size_t start = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\\', start);
        if (end == start || start == text.size()) return std::nullopt;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return fold(text);
}

// Reads a quoted text from just past its opening quote to its closing one, undoing \\ and \"; `in` is
// left after the closing quote. False for any other escape or a missing closing quote.
bool quoted(std::string_view& in, std::string& out) {
    while (!in.empty()) {
        const char c = in.front();
        in.remove_prefix(1);
        if (c == '"') return true;
        if (c == '\\') {
            if (in.empty() || (in.front() != '\\' && in.front() != '"')) return false;
            out += in.front();
            in.remove_prefix(1);
            continue;
        }
        out += c;
    }
    return false;
}

// "01,02, ff": one or two hexadecimal digits a byte; the empty list is no bytes.
bool hex_bytes(std::string_view list, std::vector<std::uint8_t>& out) {
    list = trim(list);
    if (list.empty()) return true;
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::optional<std::uint32_t> byte = hex_number(trim(list.substr(0, comma)), 2);
        if (!byte) return false;
        out.push_back(static_cast<std::uint8_t>(*byte));
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

// The data after '=': "text", dword:XXXXXXXX, hex:..., hex(T):... A hex list may go on over lines that
// end with '\'.
bool value_data(std::string_view data, Lines& lines, Value& value) {
    if (!data.empty() && data.front() == '"') {
        data.remove_prefix(1);
        std::string text;
        if (!quoted(data, text) || !trim(data).empty()) return false;
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return true;
    }
    if (starts_with_folded(data, "dword:")) {
        const std::optional<std::uint32_t> number = hex_number(data.substr(6), 8);
        if (!number) return false;
        value.type = REG_DWORD;
        for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<std::uint8_t>(*number >> (8 * i)));
        return true;
    }
    if (!starts_with_folded(data, "hex")) return false;
    data.remove_prefix(3);
    value.type = REG_BINARY;
    if (!data.empty() && data.front() == '(') {
        const std::size_t close = data.find(')');
        if (close == std::string_view::npos) return false;
        const std::optional<std::uint32_t> type = hex_number(data.substr(1, close - 1), 8);
        if (!type) return false;
        value.type = *type;
        data.remove_prefix(close + 1);
    }
    if (data.empty() || data.front() != ':') return false;
    data.remove_prefix(1);
    std::string list(data);
    while (!list.empty() && list.back() == '\\') {
        list.pop_back();
        std::string_view more;
        if (!lines.next(more)) return false;
        list += more;
    }
    return hex_bytes(list, value.data);
}

std::optional<Hive> load() {
    const std::string path = file_path();
    if (path.empty()) return std::nullopt;
    // A FIFO in its place cannot block the read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= max_file_size;
    while (ok) {
        char chunk[65536];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        ok = text.size() <= max_file_size;  // it may have grown since
    }
    close(fd);
    if (!ok) return std::nullopt;
    return parse(text);
}

struct OpenKey {
    std::string path;  // folded
    Values values;
};

struct Handles {
    std::mutex lock;
    std::unordered_map<HKEY, OpenKey> open;
    HKEY last = 0;
};

Handles& handles() {
    static Handles h;
    return h;
}

}  // namespace

std::string fold(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool Hive::has_key(const std::string& folded_path) const {
    if (keys.count(folded_path) != 0) return true;
    const std::string below = folded_path + "\\";
    const auto it = keys.lower_bound(below);
    return it != keys.end() && it->first.compare(0, below.size(), below) == 0;
}

std::optional<Hive> parse(std::string_view text) {
    if (text.size() > max_file_size || text.find('\0') != std::string_view::npos) return std::nullopt;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark an editor added
    Lines lines(text);
    std::string_view line;
    if (!lines.next(line) || line != "REGEDIT4") return std::nullopt;
    Hive hive;
    Values* current = nullptr;
    while (lines.next(line)) {
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // A deletion ([-...]) has no place in a listing: its root is unknown, so it does not parse.
            if (line.size() < 2 || line.back() != ']') return std::nullopt;
            const std::optional<std::string> path = section_path(line.substr(1, line.size() - 2));
            if (!path) return std::nullopt;
            current = &hive.keys[*path];
            continue;
        }
        if (current == nullptr) return std::nullopt;
        std::string name;  // @ and "" both name the default value
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (line.front() == '"') {
            line.remove_prefix(1);
            if (!quoted(line, name)) return std::nullopt;
        } else {
            return std::nullopt;
        }
        line = trim(line);
        if (line.empty() || line.front() != '=') return std::nullopt;
        Value value;
        if (!value_data(trim(line.substr(1)), lines, value)) return std::nullopt;
        (*current)[fold(name)] = std::move(value);
    }
    return hive;
}

LONG read_value(const Value& value, DWORD* type, BYTE* data, DWORD* size) {
    const DWORD needed = static_cast<DWORD>(value.data.size());
    if (type != nullptr) *type = value.type;
    if (data == nullptr) {
        if (size != nullptr) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed > 0) std::memcpy(data, value.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

std::string file_path() { return user_path("ORVELANTO_REGISTRY_FILE", "XDG_CONFIG_HOME", ".config", "registry.reg"); }

LONG open_key(HKEY root, const char* subkey, DWORD, REGSAM sam, HKEY* result) {
    if (result == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *result = 0;
    if ((sam & write_rights) != 0) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    std::string base;
    if (const char* name = root_name(root)) {
        base = name;
    } else {
        Handles& h = handles();
        std::lock_guard guard(h.lock);
        const auto it = h.open.find(root);
        if (it == h.open.end()) return ERROR_INVALID_HANDLE;
        base = it->second.path;
    }
    const std::optional<std::string> relative = relative_path(subkey);
    if (!relative) return ERROR_FILE_NOT_FOUND;
    OpenKey key;
    key.path = relative->empty() ? base : base + "\\" + *relative;
    const std::optional<Hive> hive = load();
    // A root always exists; any other key only in a file that parses.
    const bool is_root = key.path.find('\\') == std::string::npos;
    if (!is_root && !(hive && hive->has_key(key.path))) return ERROR_FILE_NOT_FOUND;
    if (hive) {
        if (const auto it = hive->keys.find(key.path); it != hive->keys.end()) key.values = it->second;
    }
    Handles& h = handles();
    std::lock_guard guard(h.lock);
    do {
        h.last = h.last + 1 < HKEY_CLASSES_ROOT ? h.last + 1 : 1;  // below the roots, never 0
    } while (h.open.count(h.last) != 0);
    h.open.emplace(h.last, std::move(key));
    *result = h.last;
    return ERROR_SUCCESS;
}

LONG query_value(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    if (reserved != nullptr || (data != nullptr && size == nullptr)) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    const std::string wanted = fold(name != nullptr ? name : "");
    if (const char* root = root_name(key)) {
        const std::optional<Hive> hive = load();
        if (!hive) return ERROR_FILE_NOT_FOUND;
        const auto values = hive->keys.find(root);
        if (values == hive->keys.end()) return ERROR_FILE_NOT_FOUND;
        const auto it = values->second.find(wanted);
        if (it == values->second.end()) return ERROR_FILE_NOT_FOUND;
        return read_value(it->second, type, data, size);
    }
    Handles& h = handles();
    std::lock_guard guard(h.lock);
    const auto open = h.open.find(key);
    if (open == h.open.end()) return ERROR_INVALID_HANDLE;
    const auto it = open->second.values.find(wanted);
    if (it == open->second.values.end()) return ERROR_FILE_NOT_FOUND;
    return read_value(it->second, type, data, size);
}

LONG close_key(HKEY key) {
    if (root_name(key) != nullptr) return ERROR_SUCCESS;
    Handles& h = handles();
    std::lock_guard guard(h.lock);
    return h.open.erase(key) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace platform::registry
