#include "platform/password_store.h"
#include "platform/replacing_file.h"
#include "platform/user_paths.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform {

namespace {

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// What `store` writes, and the bounds a hash read back must keep to.
constexpr unsigned long long time_cost = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t memory_bytes = crypto_pwhash_MEMLIMIT_INTERACTIVE;
static_assert(PasswordStore::max_time_cost == 2 * time_cost);
static_assert(PasswordStore::max_memory_kib == 2 * (memory_bytes / 1024));
static_assert(PasswordStore::max_lanes == 2);

// "$argon2id$v=19$m=65536,t=2,p=1$" + 22 characters of salt + "$" + 43 of hash, and one line end.
constexpr std::size_t salt_chars =
    sodium_base64_ENCODED_LEN(crypto_pwhash_SALTBYTES, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) - 1;
constexpr std::size_t hash_bytes = 32;  // what crypto_pwhash_str puts out
constexpr std::size_t hash_chars = sodium_base64_ENCODED_LEN(hash_bytes, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) - 1;
constexpr std::size_t max_file_bytes = 255;  // far above the longest hash within the bounds
static_assert(max_file_bytes < crypto_pwhash_STRBYTES * 2);

// Why the open file is no private regular file of this user's; "" when it is one.
std::string file_fault(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::string("cannot be examined (") + std::strerror(errno) + ")";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (st.st_uid != geteuid()) return "belongs to another user";
    const unsigned mode = st.st_mode & 07777;
    if ((mode & 077) != 0) {
        char text[96];
        const char* what = (mode & 044) != 0   ? "others could read the hash"
                           : (mode & 022) != 0 ? "others could change it"
                                               : "others have access to it";
        std::snprintf(text, sizeof text, "has mode %04o, so %s (only its owner may have access)", mode, what);
        return text;
    }
    if (st.st_size > static_cast<off_t>(max_file_bytes)) return "is too long for a password hash";
    return {};
}

bool literal(std::string_view& in, std::string_view text) {
    if (!in.starts_with(text)) return false;
    in.remove_prefix(text.size());
    return true;
}

// A decimal cost: digits without a leading zero. A number past 64 bits reads as the largest one.
bool cost_number(std::string_view& in, std::string_view prefix, std::uint64_t& value) {
    if (!literal(in, prefix)) return false;
    std::size_t n = 0;
    value = 0;
    while (n < in.size() && in[n] >= '0' && in[n] <= '9') {
        const std::uint64_t digit = static_cast<std::uint64_t>(in[n] - '0');
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
        ++n;
    }
    if (n == 0 || (n > 1 && in[0] == '0')) return false;
    in.remove_prefix(n);
    return true;
}

bool base64_run(std::string_view& in, std::size_t length) {
    if (in.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = in[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return false;
    }
    in.remove_prefix(length);
    return true;
}

// Why the file's text is not one well-formed Argon2id hash of bounded cost; "" when it is one. The costs
// are read here, before libsodium sees the hash, so that no costly hash ever reaches the verification.
std::string content_fault(std::string_view text) {
    if (text.empty()) return "is empty";
    if (text.size() > max_file_bytes) return "is too long for a password hash";
    if (text.back() == '\n') text.remove_suffix(1);  // the one line end the store writes
    if (text.find('\n') != std::string_view::npos) return "holds more than one line";
    if (!text.starts_with(crypto_pwhash_argon2id_STRPREFIX)) return "holds no Argon2id hash";
    std::string_view in = text.substr(std::strlen(crypto_pwhash_argon2id_STRPREFIX));
    std::uint64_t t = 0, m = 0, p = 0;
    const bool well_formed = literal(in, "v=19") && cost_number(in, "$m=", m) && cost_number(in, ",t=", t) &&
                             cost_number(in, ",p=", p) && literal(in, "$") && base64_run(in, salt_chars) &&
                             literal(in, "$") && base64_run(in, hash_chars) && in.empty();
    const char* malformed = "holds a malformed or cut-off Argon2id hash";
    if (!well_formed) return malformed;
    if (t > PasswordStore::max_time_cost || m > PasswordStore::max_memory_kib || p > PasswordStore::max_lanes) {
        const auto number = [](std::uint64_t v) {
            return v == UINT64_MAX ? std::string("(too large)") : std::to_string(v);
        };
        return "asks for more hashing work than allowed (t=" + number(t) + ", m=" + number(m) + ", p=" + number(p) +
               "; at most t=" + std::to_string(PasswordStore::max_time_cost) +
               ", m=" + std::to_string(PasswordStore::max_memory_kib) +
               ", p=" + std::to_string(PasswordStore::max_lanes) + ")";
    }
    // libsodium decodes it as it will for the verification (the lower bounds, the base64 itself) but
    // computes nothing: -1 is a string it cannot use.
    if (!sodium_ready()) return "cannot be checked (libsodium did not start)";
    const std::string terminated(text);  // well-formed, so it holds no NUL
    if (crypto_pwhash_str_needs_rehash(terminated.c_str(), time_cost, memory_bytes) < 0) return malformed;
    return {};
}

// A save names its temporary file "<file>.XXXXXX" (six letters or digits), beside the file.
platform::TemporaryNames temporary_names(const std::string& base) { return {base + ".", 6}; }

}  // namespace

PasswordStore PasswordStore::for_user() {
    return PasswordStore(user_path("ORVELANTO_PASSWORD_FILE", "XDG_CONFIG_HOME", ".config", "password"));
}

std::string PasswordStore::read_hash(Reading* reading) const {
    *reading = Reading{};
    if (path_.empty()) {
        reading->reason = "has no absolute path (set HOME or ORVELANTO_PASSWORD_FILE)";
        return {};
    }
    // No link is followed, and a FIFO in its place cannot block the read.
    const int fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) reading->state = State::Unset;
        else if (errno == ELOOP) reading->reason = "is a symbolic link";
        else reading->reason = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return {};
    }
    char buffer[max_file_bytes + 1];
    std::size_t size = 0;
    reading->reason = file_fault(fd);
    if (reading->reason.empty()) {
        for (;;) {
            const ssize_t n = read(fd, buffer + size, sizeof buffer - size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) reading->reason = std::string("cannot be read (") + std::strerror(errno) + ")";
            if (n <= 0) break;
            size += static_cast<std::size_t>(n);
            if (size == sizeof buffer) break;
        }
    }
    close(fd);
    if (!reading->reason.empty()) return {};
    std::string_view text(buffer, size);
    reading->reason = content_fault(text);
    std::string hash;
    if (reading->reason.empty()) {
        hash.assign(text.substr(0, text.size() - (text.ends_with('\n') ? 1 : 0)));
        reading->state = State::Set;
    }
    sodium_memzero(buffer, sizeof buffer);
    return hash;
}

PasswordStore::Reading PasswordStore::examine() const {
    Reading s;
    read_hash(&s);
    return s;
}

bool PasswordStore::verify(const char* password, std::size_t length, Reading* reading) const {
    Reading own;
    Reading& r = reading != nullptr ? *reading : own;
    const std::string hash = read_hash(&r);
    if (r.state != State::Set || !sodium_ready()) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password, length) == 0;
}

bool PasswordStore::store(const char* password, std::size_t length, std::string* why) const {
    std::string unused;
    std::string& reason = why != nullptr ? *why : unused;
    reason.clear();
    if (path_.empty()) {
        reason = "has no absolute path (set HOME or ORVELANTO_PASSWORD_FILE)";
        return false;
    }
    if (!sodium_ready()) {
        reason = "cannot be written: libsodium did not start";
        return false;
    }
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password, length, time_cost, memory_bytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        reason = "cannot be written: the hash could not be made (it needs " + std::to_string(memory_bytes >> 20) +
                 " MiB of memory)";
        return false;
    }
    const std::string folder_path = parent_of(path_);
    std::string folder_why;
    const Fd folder(open_private_folder(folder_path, &folder_why));
    if (!folder.valid()) {
        reason = "cannot be written: its folder " + folder_path + " is refused (" + folder_why + ")";
        return false;
    }
    const std::string base = path_.substr(path_.find_last_of('/') + 1);
    // Each temporary file holds a full copy of a hash: those that killed saves left go first.
    remove_leftover_temporaries(folder.get(), temporary_names(base));
    const std::size_t size = std::strlen(hash);
    hash[size] = '\n';
    ReplacingFile file;
    auto result = file.create(folder.get(), base, temporary_names(base), false);
    if (!result) {
        reason = std::string("cannot be written: no temporary file can be made in its folder (") +
                 std::strerror(result.err) + ")";
        return false;
    }
    // rename replaces whatever stands at the path, a link included, without following it.
    result = file.write_at(0, hash, size + 1);
    if (result) result = file.commit(0600, true);
    // After the rename and fsync, nothing is left for close to report.
    if (result || result.failed == ReplacingFile::Step::close) return true;
    const char* step = result.failed == ReplacingFile::Step::rename ? ": the new file cannot take its place" : "";
    reason = std::string("cannot be written") + step + " (" + std::strerror(result.err) + ")";
    return false;
}

}  // namespace platform
