// The per-user password store: one Argon2id hash (libsodium's crypto_pwhash_str format) in a file of mode
// 0600. The password itself is never written, kept or printed; callers pass it as bytes and wipe their
// own buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace platform {

class PasswordStore {
public:
    // $ORVELANTO_PASSWORD_FILE, else $XDG_CONFIG_HOME/orvelanto/password, else ~/.config/orvelanto/password.
    static PasswordStore for_user();
    explicit PasswordStore(std::string path) : path_(std::move(path)) {}

    // The highest costs a stored hash may ask for: twice what `store` writes (t=2, 64 MiB, one lane), so
    // that checking a password takes at most about four times as long as usual, in at most 128 MiB.
    static constexpr std::uint64_t max_time_cost = 4;        // passes over the memory (t)
    static constexpr std::uint64_t max_memory_kib = 131072;  // m, in KiB
    static constexpr std::uint64_t max_lanes = 2;            // p

    enum class State {
        Unset,    // no password set (no file)
        Set,      // one well-formed hash of bounded cost is stored in a private file of the user's
        Damaged,  // anything else at the path: nothing verifies until the file is removed
    };
    struct Reading {
        State state = State::Damaged;
        // Why the file is damaged, to follow its path in a sentence: "is empty", "has mode 0644: ...".
        std::string reason;
    };
    Reading examine() const;
    State state() const { return examine().state; }
    // True only when a hash is stored and the password matches it. The file is read and checked anew
    // (into `*reading` when given); a damaged one verifies nothing and costs no hashing.
    bool verify(const char* password, std::size_t length, Reading* reading = nullptr) const;
    // Hashes the password and replaces the file atomically (temporary file, then rename); creates the
    // missing folders with mode 0700 and first removes the temporary files that earlier saves left when
    // they were killed. False when the hash or the file cannot be made, with `*why` saying why, to follow
    // the file's path in a sentence: "cannot be written (No space left on device)".
    bool store(const char* password, std::size_t length, std::string* why = nullptr) const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    // The stored hash, or empty when there is none or it is damaged (`reading` tells which).
    std::string read_hash(Reading* reading) const;
};

}  // namespace platform
