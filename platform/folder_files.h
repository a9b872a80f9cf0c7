// Entries of a folder the caller holds open: each call takes the folder's descriptor and one entry's name
// (no '/'), so it reaches that folder's entry whatever the folder's path leads to by now. No call follows
// a link at the entry's name unless it says so. A failure returns false or an invalid descriptor with
// errno set.
#pragma once

#include <sys/types.h>

#include <string>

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

}  // namespace platform
