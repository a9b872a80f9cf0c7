// Entries of a folder the caller holds open: each call takes the folder's descriptor and one entry's name
// (no '/'), so it reaches that folder's entry whatever the folder's path leads to by now. No call follows
// a link at the entry's name unless it says so. A failure returns false or an invalid descriptor with
// errno set.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

#include "platform/removed_at_end.h"

namespace platform {

// An owned file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// The folder at `path` (links on the way followed as a path's are), open only to reach its entries.
Fd open_folder(const std::string& path);
// The folder `name` in `folder`, open only to reach its entries; a link at the name fails (ELOOP or
// ENOTDIR).
Fd open_folder_in(int folder, const std::string& name);
// Whether the entry `name` in `folder` is a symbolic link.
bool is_link_at(int folder, const std::string& name);
// `name` in `folder` opened for reading; with `follow_link` false a link at the name fails with ELOOP. A
// FIFO at the name does not block the open; reads from the descriptor block as usual.
Fd open_for_reading(int folder, const std::string& name, bool follow_link);
// Removes the entry `name` (a link itself, never what it points to); a folder is not removed (EISDIR).
bool remove_file(int folder, const std::string& name);
bool make_folder(int folder, const std::string& name, mode_t mode);
// Removes the folder `name` when it is empty; anything else there (a link included) fails with ENOTDIR.
bool remove_folder(int folder, const std::string& name);

// A lock file `name` in `folder` (made with mode 0600 when missing, never through a link) whose
// advisory lock (flock) is taken in turns by processes of the user. Let go (destroyed) while held, the
// file is removed before the lock goes, so a process that opened it meanwhile sees that it is gone and
// opens the file anew. A signal or the lost display that ends the process while it holds the lock
// removes the file too (platform/removed_at_end.h). The caller keeps `folder` open while this lives.
class LockFile {
public:
    enum class State {
        held,      // this process holds the lock
        busy,      // another process holds it; the file stays open (try again later)
        unusable,  // no lock can be had here: the file cannot be made, is no regular file, or takes no lock
    };

    LockFile(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
    ~LockFile() { let_go(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Tries for the lock once, without waiting.
    State try_take();
    bool held() const { return held_; }
    // Lets the lock go (removing the file when held) and closes the file.
    void let_go();

private:
    int folder_;
    std::string name_;
    Fd file_;
    bool held_ = false;
    RemovedAtEnd at_end_;
};

}  // namespace platform
