// The per-user password store: one Argon2id hash (libsodium's crypto_pwhash_str format) in a file of mode
// 0600. The password itself is never written, kept or printed; callers pass it as bytes and wipe their
// own buffers.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace platform {

class PasswordStore {
public:
    // $ORVELANTO_PASSWORD_FILE, else $XDG_CONFIG_HOME/orvelanto/password, else ~/.config/orvelanto/password.
    static PasswordStore for_user();
    explicit PasswordStore(std::string path) : path_(std::move(path)) {}

    enum class State {
        Unset,     // no password set (no file)
        Set,       // a hash is stored
        Damaged,   // the file is there but is no hash of ours, or cannot be read: nothing verifies
    };
    State state() const;
    // True only when a hash is stored and the password matches it.
    bool verify(const char* password, std::size_t length) const;
    // Hashes the password and replaces the file atomically (temporary file, then rename); creates the
    // missing folders with mode 0700. False when the hash or the file cannot be made.
    bool store(const char* password, std::size_t length) const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    // The stored hash, or empty when there is none or it is damaged (`state` tells which).
    std::string read_hash(State* state) const;
};

}  // namespace platform
