// The read-only registry: a per-user file in the text format of registry exports, read anew each time a
// key is opened. An open key keeps the values it had when it was opened. A line that is not understood
// costs only that line, and standard error names it once.
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/impl.h"
#include "platform/printable.h"
#include "platform/user_paths.h"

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
        ++number_;
        return true;
    }
    std::size_t number() const { return number_; }  // of the line last read, from 1

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

// "HKEY_CURRENT_USER\Control Panel" folded; nothing when the root is unknown or a part is empty.
std::optional<std::string> section_path(std::string_view text) {
    std::string path = fold(text);
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const std::size_t end = path.find('\\', start);
        const std::string_view part = std::string_view(path).substr(start,
                                                                    end == std::string::npos ? end : end - start);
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

// The data after '=': "text", dword:XXXXXXXX, hex:..., hex(T):..., a wrapped hex list already joined.
bool value_data(std::string_view data, Value& value) {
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
    return hex_bytes(data, value.data);
}

// A hex list goes on over the lines that follow while a line ends with '\'; they are part of the value
// even when it turns out not to be understood. False when the file ends first.
bool join_wrapped(std::string& data, Lines& lines) {
    if (!starts_with_folded(data, "hex")) return true;
    while (!data.empty() && data.back() == '\\') {
        data.pop_back();
        std::string_view more;
        if (!lines.next(more)) return false;
        data += more;
    }
    return true;
}

// Removes the key and every key below it.
void delete_key(Hive& hive, const std::string& path) {
    hive.keys.erase(path);
    const std::string below = path + "\\";
    auto it = hive.keys.lower_bound(below);
    while (it != hive.keys.end() && it->first.compare(0, below.size(), below) == 0) it = hive.keys.erase(it);
}

// The file is read anew for each key opened: what is wrong with it is told on standard error once, until
// the file changes (or, for one that cannot be opened, until the reason does).
bool first_to_tell(const std::string& path, const struct stat& st, int error = 0) {
    using Seen = std::tuple<std::string, int, dev_t, ino_t, off_t, long long, long long>;
    static std::mutex lock;
    static std::optional<Seen> last;
    const Seen now{path,
                   error,
                   st.st_dev,
                   st.st_ino,
                   st.st_size,
                   static_cast<long long>(st.st_mtim.tv_sec),
                   static_cast<long long>(st.st_mtim.tv_nsec)};
    std::lock_guard guard(lock);
    if (last == now) return false;
    last = now;
    return true;
}

// One line about the file on standard error: "orvelanto: <file>: <what>", the file's name escaped.
void tell(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "orvelanto: %s: %s\n", printable(path).c_str(), what.c_str());
}

// The skipped lines, a few at most.
void tell_skipped(const std::string& path, const std::vector<Skipped>& skipped) {
    constexpr std::size_t most = 10;
    for (std::size_t i = 0; i < skipped.size() && i < most; ++i)
        tell(path, "line " + std::to_string(skipped[i].line) + ": " + skipped[i].why + "; skipped");
    if (skipped.size() > most)
        tell(path, std::to_string(skipped.size() - most) + " more lines not understood; skipped");
}

// Why a file of this kind is not read; nullptr for a regular file.
const char* not_a_file(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::optional<Hive> load() {
    const std::string path = file_path();
    if (path.empty()) return std::nullopt;
    const auto refuse = [&](const struct stat& st, int error, const std::string& why) -> std::optional<Hive> {
        if (first_to_tell(path, st, error)) tell(path, why + ", so the file is not read");
        return std::nullopt;
    };
    struct stat st {};
    // A FIFO in its place cannot block the open, and is not read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // No file is no registry: nothing to tell.
        if (errno == ENOENT) return std::nullopt;
        const int error = errno;
        return refuse(st, error, std::string("cannot be opened (") + std::strerror(error) + ")");
    }
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return refuse(st, error, std::string("cannot be examined (") + std::strerror(error) + ")");
    }
    const auto too_large = [&](std::uint64_t size) {
        return std::to_string(size) + " bytes, more than the " + std::to_string(max_file_size >> 20) +
               " MiB a registry file may have";
    };
    if (const char* kind = not_a_file(st.st_mode)) {
        close(fd);
        return refuse(st, 0, std::string("it is ") + kind + ", not a regular file");
    }
    if (static_cast<std::uint64_t>(st.st_size) > max_file_size) {
        close(fd);
        return refuse(st, 0, too_large(static_cast<std::uint64_t>(st.st_size)));
    }
    std::string text;
    for (;;) {
        char chunk[65536];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            return refuse(st, error, std::string("cannot be read (") + std::strerror(error) + ")");
        }
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > max_file_size) {  // it has grown since
            close(fd);
            return refuse(st, 0, too_large(text.size()) + " (it grew while it was read)");
        }
    }
    close(fd);
    std::optional<Hive> hive = parse(text);
    if ((!hive || !hive->skipped.empty()) && first_to_tell(path, st)) {
        if (!hive) tell(path, "line 1: not REGEDIT4, so the file is not read");
        else tell_skipped(path, hive->skipped);
    }
    return hive;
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
    if (text.size() > max_file_size) return std::nullopt;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark an editor added
    Lines lines(text);
    std::string_view line;
    if (!lines.next(line) || line != "REGEDIT4") return std::nullopt;
    Hive hive;
    Values* current = nullptr;
    bool under_skipped_key = false;  // its values go with it, untold
    while (lines.next(line)) {
        const std::size_t number = lines.number();
        const auto skip = [&](const char* why) { hive.skipped.push_back({number, why}); };
        if (line.empty() || line.front() == ';') continue;
        if (line.find('\0') != std::string_view::npos) {
            skip("a NUL byte");
            continue;
        }
        if (line.front() == '[') {
            current = nullptr;
            under_skipped_key = true;
            if (line.size() < 2 || line.back() != ']') {
                skip("a key line that does not end with ]");
                continue;
            }
            std::string_view name = line.substr(1, line.size() - 2);
            const bool deletion = name.starts_with('-');
            if (deletion) name.remove_prefix(1);
            const std::optional<std::string> path = section_path(name);
            if (!path) {
                skip("a key of no known root, or with an empty part");
                continue;
            }
            under_skipped_key = false;
            if (!deletion) {
                current = &hive.keys[*path];
            } else if (is_root_name(*path)) {
                under_skipped_key = true;
                skip("a root key cannot be deleted");
            } else {
                delete_key(hive, *path);  // what follows until the next key line has no key to go to
            }
            continue;
        }
        std::string name;  // @ and "" both name the default value
        bool named = true;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (line.front() == '"') {
            line.remove_prefix(1);
            named = quoted(line, name);
        } else {
            named = false;
        }
        line = trim(line);
        if (!named || line.empty() || line.front() != '=') {
            skip("a line of no known form");
            continue;
        }
        std::string data(trim(line.substr(1)));
        const bool whole = join_wrapped(data, lines);
        if (current == nullptr) {
            if (!under_skipped_key) skip("a value outside any key");
            continue;
        }
        if (data == "-") {
            current->erase(fold(name));
            continue;
        }
        Value value;
        if (!whole || !value_data(data, value)) {
            skip("a value whose data is not understood");
            continue;
        }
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

}  // namespace platform::registry

namespace platform::impl {

using namespace registry;

LONG RegOpenKeyExA(HKEY root, const char* subkey, DWORD, REGSAM sam, HKEY* result) {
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

LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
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

LONG RegCloseKey(HKEY key) {
    if (root_name(key) != nullptr) return ERROR_SUCCESS;
    Handles& h = handles();
    std::lock_guard guard(h.lock);
    return h.open.erase(key) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace platform::impl
