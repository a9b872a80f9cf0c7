#include "platform/password_store.h"
#include "platform/x11_internal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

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

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

PasswordStore PasswordStore::for_user() {
    return PasswordStore(user_path("ORVELANTO_PASSWORD_FILE", "XDG_CONFIG_HOME", ".config", "password"));
}

std::string PasswordStore::read_hash(State* state) const {
    *state = State::Damaged;
    if (path_.empty()) return {};
    // No link is followed, and a FIFO in its place cannot block the read.
    const int fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) *state = State::Unset;
        return {};
    }
    std::string hash;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        st.st_size < static_cast<off_t>(crypto_pwhash_STRBYTES) + 2) {
        char buffer[crypto_pwhash_STRBYTES + 2];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            std::string_view text(buffer, static_cast<std::size_t>(n));
            if (text.back() == '\n') text.remove_suffix(1);
            if (text.size() < crypto_pwhash_STRBYTES && text.starts_with(crypto_pwhash_argon2id_STRPREFIX) &&
                text.find('\0') == std::string_view::npos) {
                hash.assign(text);
                *state = State::Set;
            }
        }
    }
    close(fd);
    return hash;
}

PasswordStore::State PasswordStore::state() const {
    State s;
    read_hash(&s);
    return s;
}

bool PasswordStore::verify(const char* password, std::size_t length) const {
    if (!sodium_ready()) return false;
    State s;
    const std::string hash = read_hash(&s);
    if (s != State::Set) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password, length) == 0;
}

bool PasswordStore::store(const char* password, std::size_t length) const {
    if (!sodium_ready() || path_.empty()) return false;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password, length, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    const std::string folder = parent_of(path_);
    if (!private_folder(folder)) return false;
    std::string temp = path_ + ".XXXXXX";
    const int fd = mkstemp(temp.data());  // mode 0600, made anew
    if (fd < 0) return false;
    const std::size_t size = std::strlen(hash);
    hash[size] = '\n';
    bool ok = fchmod(fd, 0600) == 0 && write_all(fd, hash, size + 1) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    // rename replaces whatever stands at the path, a link included, without following it.
    ok = ok && rename(temp.c_str(), path_.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace platform
