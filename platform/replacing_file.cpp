// The temporary file of a replacement, over POSIX: every call is relative to the folder's descriptor, and
// the file's lock tells a live temporary file from one that a killed process left.
#include "platform/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <vector>

namespace platform {

namespace {

constexpr char name_letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What a replacement leaves when it is killed before its rename: a regular file of this user's with no
// other name.
bool could_be_leftover(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

std::string random_letters(std::size_t count) {
    static unsigned counter = 0;
    std::vector<unsigned char> bytes(count);
    if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(bytes.size())) {
        unsigned mix = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter * 40503u;
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 1103515245u + 12345u;
        }
    }
    std::string out;
    for (unsigned char b : bytes) out += name_letters[b % (sizeof name_letters - 1)];
    return out;
}

ReplacingFile::Result failure(ReplacingFile::Step step, int err) { return {step, err}; }

}  // namespace

bool TemporaryNames::matches(const std::string& name) const {
    if (name.size() != prefix.size() + letters || name.compare(0, prefix.size(), prefix) != 0) return false;
    return name.find_first_not_of(name_letters, prefix.size()) == std::string::npos;
}

ReplacingFile::Result ReplacingFile::create(int folder, const std::string& target, const TemporaryNames& names,
                                            bool removed_if_ended) {
    discard();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = names.prefix + random_letters(names.letters);
        Fd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno != EEXIST) return failure(Step::create, errno);
            continue;
        }
        // The lock, held until the file is renamed or removed, tells a live temporary file from one that a
        // killed process left. Between the create and the lock a sweep may take the new name away: then the
        // name no longer leads here and another one is tried.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
        struct stat mine {};
        struct stat named {};
        if (::fstat(fd.get(), &mine) != 0 || ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !same_file(mine, named))
            continue;
        folder_ = folder;
        target_ = target;
        temp_name_ = std::move(name);
        file_ = std::move(fd);
        if (removed_if_ended) at_end_ = RemovedAtEnd(folder_, temp_name_, false);
        return {};
    }
    return failure(Step::no_free_name, EEXIST);
}

void ReplacingFile::discard() {
    if (!temp_name_.empty()) ::unlinkat(folder_, temp_name_.c_str(), 0);
    temp_name_.clear();
    at_end_ = {};
    // Closed after the removal: the lock keeps a sweep away from the name until then.
    file_ = Fd();
}

ReplacingFile::Result ReplacingFile::set_size(std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return failure(Step::reserve, EFBIG);
    if (::fallocate(file_.get(), 0, 0, static_cast<off_t>(size)) == 0) return {};
    const int err = errno;
    if (err != EOPNOTSUPP && err != ENOSYS && err != EINVAL) return failure(Step::reserve, err);
    if (::ftruncate(file_.get(), static_cast<off_t>(size)) != 0) return failure(Step::resize, errno);
    return {};
}

ReplacingFile::Result ReplacingFile::write_at(std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(file_.get(), bytes, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(Step::write, errno);
        }
        if (n == 0) return failure(Step::wrote_nothing, 0);
        bytes += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

ReplacingFile::Result ReplacingFile::commit(mode_t mode, bool durable) {
    if (::fchmod(file_.get(), mode) != 0) return failure(Step::permissions, errno);
    if (durable && ::fsync(file_.get()) != 0) return failure(Step::flush, errno);
    // Renamed while still open and locked, so no sweep takes the temporary name in between.
    if (::renameat(folder_, temp_name_.c_str(), folder_, target_.c_str()) != 0) return failure(Step::rename, errno);
    temp_name_.clear();
    at_end_ = {};
    if (::close(file_.release()) != 0) return failure(Step::close, errno);
    return {};
}

void remove_leftover_temporaries(int folder, const TemporaryNames& names) {
    Fd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.valid()) return;
    DIR* dir = ::fdopendir(listing.get());
    if (dir == nullptr) return;
    listing.release();
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir))
        if (names.matches(entry->d_name)) found.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : found) {
        // Never a link (not followed, not removed), a folder or anything else that happens to bear such a
        // name.
        struct stat named {};
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !could_be_leftover(named)) continue;
        Fd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !same_file(named, opened) ||
            !could_be_leftover(opened))
            continue;
        // A replacement that is still writing holds the lock: its file is no leftover.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // Checked again once locked: the name must still be that same file.
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(named, opened)) continue;
        ::unlinkat(folder, name.c_str(), 0);
    }
}

}  // namespace platform
