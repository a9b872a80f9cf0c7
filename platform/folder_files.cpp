// Entries of an open folder over POSIX: every call is the *at() form relative to the folder's descriptor.
#include "platform/folder_files.h"

#include <unistd.h>

namespace platform {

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

}  // namespace platform
