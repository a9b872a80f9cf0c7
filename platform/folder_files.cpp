// Entries of an open folder over POSIX: every call is the *at() form relative to the folder's descriptor.
#include "platform/folder_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Fd open_folder(const std::string& path) { return Fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)); }

Fd open_folder_in(int folder, const std::string& name) {
    return Fd(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool is_link_at(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

Fd open_for_reading(int folder, const std::string& name, bool follow_link) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW);
    Fd fd(::openat(folder, name.c_str(), flags));
    // O_NONBLOCK only kept a FIFO from blocking the open.
    if (fd.valid()) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool remove_file(int folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

bool make_folder(int folder, const std::string& name, mode_t mode) {
    return ::mkdirat(folder, name.c_str(), mode) == 0;
}

bool remove_folder(int folder, const std::string& name) {
    // AT_REMOVEDIR removes only a real, empty folder; a link at the name is ENOTDIR, never followed.
    return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

LockFile::State LockFile::try_take() {
    if (held_) return State::held;
    for (;;) {
        if (!file_.valid()) {
            // O_NONBLOCK: a FIFO at the name does not block the open (and is no lock file: see below).
            file_ = Fd(::openat(folder_, name_.c_str(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
            struct stat opened {};
            if (!file_.valid() || ::fstat(file_.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
                file_ = Fd();
                return State::unusable;
            }
        }
        if (::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return State::busy;
            file_ = Fd();
            return State::unusable;
        }
        // The holder before removed the file when it let go: a lock on a file no longer at the name is none.
        struct stat opened {};
        struct stat named {};
        if (::fstat(file_.get(), &opened) == 0 && ::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(named, opened)) {
            at_end_ = RemovedAtEnd(folder_, name_, false);
            held_ = true;
            return State::held;
        }
        file_ = Fd();
    }
}

void LockFile::let_go() {
    if (held_) {
        // Removed while still held, so a process that opened it meanwhile sees that it is gone.
        ::unlinkat(folder_, name_.c_str(), 0);
        at_end_ = {};
        held_ = false;
    }
    file_ = Fd();
}

}  // namespace platform
