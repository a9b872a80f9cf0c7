// File statements over the platform's folder routines (platform/folder_files.h, replacing_file.h). Below a
// drive every folder on the way is opened without following a link from the drive's own folder, and the
// last entry is opened, created, removed or renamed relative to the opened folder, so no symbolic link
// below the drive is ever followed and nothing lands outside it.
#include "toolkit/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/printable.h"
#include "platform/win32.h"
#include "toolkit/errors.h"
#include "toolkit/files_internal.h"

namespace toolkit {
namespace detail {

namespace {

std::string title_of(int number) {
    switch (number) {
        case ERR_INVALID_CALL: return "Invalid procedure call or argument";
        case ERR_BAD_FILE_NUMBER: return "Bad file name or number";
        case ERR_FILE_NOT_FOUND: return "File not found";
        case ERR_FILE_ALREADY_OPEN: return "File already open";
        case ERR_DEVICE_IO: return "Device I/O error";
        case ERR_DISK_FULL: return "Disk full";
        case ERR_BAD_RECORD_NUMBER: return "Bad record number";
        case ERR_TOO_MANY_FILES: return "Too many files";
        case ERR_PERMISSION_DENIED: return "Permission denied";
        case ERR_PATH_NOT_FOUND: return "Path not found";
        default: return "Path/File access error";
    }
}

// Raises `number` with a message naming what failed, the caller's path and the system's reason.
[[noreturn]] void fail(int number, const std::string& what, const std::string& path, int err = 0) {
    std::string text = title_of(number) + ": " + what;
    if (!path.empty()) text += " '" + path + "'";
    if (err != 0) text += " (" + std::error_code(err, std::generic_category()).message() + ")";
    throw Error(number, text);
}

}  // namespace

[[noreturn]] void raise_errno(int err, const std::string& what, const std::string& path, int missing) {
    int number = ERR_PATH_ACCESS;
    switch (err) {
        case ENOENT: number = missing; break;
        case ENOTDIR: number = ERR_PATH_NOT_FOUND; break;
        case EACCES:
        case EPERM:
        case EROFS: number = ERR_PERMISSION_DENIED; break;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: number = ERR_DISK_FULL; break;
        case EMFILE:
        case ENFILE: number = ERR_TOO_MANY_FILES; break;
        case EIO: number = ERR_DEVICE_IO; break;
        default: break;  // ELOOP, EEXIST, ENOTEMPTY, EISDIR, EBUSY, ENAMETOOLONG, ...
    }
    fail(number, what, path, err);
}

namespace {

// A path split into where it starts and the entries below that.
struct SplitPath {
    bool drive = false;
    std::string start;               // the drive's folder, or the host folder that holds the last entry
    Fd drive_folder;                 // the drive's folder as the platform checked it (when asked for)
    std::vector<std::string> parts;  // below the drive (drive paths only)
    std::string name;                // the last entry of a host path
};

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_drive(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

SplitPath split(const std::string& path, bool open_drive) {
    if (path.empty()) fail(ERR_PATH_NOT_FOUND, "empty path", path);
    if (path.find('\0') != std::string::npos) fail(ERR_BAD_FILE_NUMBER, "bad file name", path);
    SplitPath out;
    if (has_drive(path)) {
        out.drive = true;
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        int folder = -1;
        const bool found = win32::GetDriveRootA(letter, &out.start, open_drive ? &folder : nullptr);
        out.drive_folder = Fd(folder);
        if (!found || out.start.empty() || (open_drive && !out.drive_folder.valid()))
            fail(ERR_PATH_NOT_FOUND, std::string("drive ") + letter + ": has no folder for", path);
        std::string part;
        for (std::size_t i = 2; i <= path.size(); ++i) {
            if (i < path.size() && !is_separator(path[i])) {
                part += path[i];
                continue;
            }
            if (part == "..") fail(ERR_PATH_ACCESS, "\"..\" is not allowed below a drive in", path);
            if (!part.empty() && part != ".") out.parts.push_back(part);
            part.clear();
        }
        return out;
    }
    std::string host = path;
    for (char& c : host)
        if (c == '\\') c = '/';
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    std::size_t slash = host.rfind('/');
    if (host == "/") {
        out.start = "/";
    } else if (slash == std::string::npos) {
        out.start = ".";
        out.name = host;
    } else {
        out.start = slash == 0 ? "/" : host.substr(0, slash);
        out.name = host.substr(slash + 1);
    }
    return out;
}

// Opens the folder `name` inside `folder` without following a link; a link there is refused.
Fd open_folder_below(int folder, const std::string& name, const std::string& path) {
    Fd fd = platform::open_folder_in(folder, name);
    if (fd.valid()) return fd;
    const int err = errno;
    if ((err == ELOOP || err == ENOTDIR) && platform::is_link_at(folder, name))
        fail(ERR_PATH_ACCESS, "a symbolic link at \"" + name + "\" is refused in", path);
    raise_errno(err, "cannot open the folder \"" + name + "\" of", path, ERR_PATH_NOT_FOUND);
}

void require_name(const Location& at) {
    if (at.name.empty() || at.name == "." || at.name == "..") fail(ERR_PATH_ACCESS, "no file name in", at.path);
}

// Opens an existing regular file for reading; below a drive a link at its name is refused.
Fd open_regular(const Location& at) {
    require_name(at);
    Fd fd = platform::open_for_reading(at.folder.get(), at.name, !at.below_drive);
    if (!fd.valid()) {
        int err = errno;
        if (err == ELOOP && at.below_drive) fail(ERR_PATH_ACCESS, "a symbolic link is refused at", at.path);
        raise_errno(err, "cannot open", at.path, ERR_FILE_NOT_FOUND);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) raise_errno(errno, "cannot read the state of", at.path, ERR_FILE_NOT_FOUND);
    if (S_ISDIR(st.st_mode)) fail(ERR_PATH_ACCESS, "a folder, not a file:", at.path);
    if (!S_ISREG(st.st_mode)) fail(ERR_PATH_ACCESS, "not a regular file:", at.path);
    return fd;
}

}  // namespace

Location locate(const std::string& path) {
    SplitPath split_path = split(path, true);
    Location at;
    at.path = path;
    at.below_drive = split_path.drive;
    if (!split_path.drive) {
        at.folder = platform::open_folder(split_path.start);
        if (!at.folder.valid()) raise_errno(errno, "cannot open the folder of", path, ERR_PATH_NOT_FOUND);
        at.name = split_path.name;
        return at;
    }
    // The drive's folder is used through the descriptor the platform checked (private, not a link), never
    // looked up by its path again: a folder swapped in at that path since is not the one used.
    at.folder = std::move(split_path.drive_folder);
    if (split_path.parts.empty()) return at;
    for (std::size_t i = 0; i + 1 < split_path.parts.size(); ++i)
        at.folder = open_folder_below(at.folder.get(), split_path.parts[i], path);
    at.name = split_path.parts.back();
    return at;
}

namespace {

// A temporary name is "." + the target's name (its first 200 bytes, to stay within the file system's name
// length) + "." + 8 letters or digits.
platform::TemporaryNames temporary_names(const std::string& target) { return {"." + target.substr(0, 200) + ".", 8}; }

// Raises the error for a failed step of the replacement of `path`.
[[noreturn]] void raise_step(const platform::ReplacingFile::Result& result, const std::string& path) {
    using Step = platform::ReplacingFile::Step;
    switch (result.failed) {
        case Step::no_free_name: fail(ERR_PATH_ACCESS, "no free temporary name beside", path);
        case Step::wrote_nothing: fail(ERR_DISK_FULL, "nothing more could be written to", path);
        default: break;
    }
    const char* what = "cannot create";
    switch (result.failed) {
        case Step::reserve: what = "cannot make room for"; break;
        case Step::resize: what = "cannot size"; break;
        case Step::write: what = "cannot write"; break;
        case Step::permissions: what = "cannot set the permissions of"; break;
        case Step::flush: what = "cannot flush"; break;
        case Step::rename: what = "cannot replace"; break;
        case Step::close: what = "cannot finish writing"; break;
        default: break;
    }
    raise_errno(result.err, what, path, ERR_PATH_NOT_FOUND);
}

}  // namespace

ReplacingFile::ReplacingFile(Location target) : target_(std::move(target)) {
    require_name(target_);
    const auto created = file_.create(target_.folder.get(), target_.name, temporary_names(target_.name), true);
    if (!created) raise_step(created, target_.path);
}

void ReplacingFile::set_size(std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        fail(ERR_DISK_FULL, "too large a file:", target_.path);
    if (const auto sized = file_.set_size(size); !sized) raise_step(sized, target_.path);
}

void ReplacingFile::write_at(std::uint64_t offset, const void* data, std::size_t size) {
    if (const auto written = file_.write_at(offset, data, size); !written) raise_step(written, target_.path);
}

void ReplacingFile::commit(mode_t mode, bool durable) {
    if (const auto committed = file_.commit(mode, durable); !committed) raise_step(committed, target_.path);
}

void remove_leftover_temporaries(const Location& at) {
    platform::remove_leftover_temporaries(at.folder.get(), temporary_names(at.name));
}

}  // namespace detail

using namespace detail;

namespace {

constexpr int max_file_number = 511;

struct OpenFile {
    Fd fd;
    std::int64_t position = 0;  // 0-based offset of the next read
};

struct FileTable {
    std::mutex lock;
    std::array<OpenFile, max_file_number + 1> files;  // index 0 unused
};

FileTable& table() {
    static FileTable t;
    return t;
}

}  // namespace

std::string host_path(const std::string& path) {
    SplitPath split_path = split(path, false);
    if (!split_path.drive) {
        if (split_path.name.empty()) return split_path.start;
        return split_path.start == "/" ? "/" + split_path.name : split_path.start + "/" + split_path.name;
    }
    std::string out = split_path.start;
    for (const std::string& part : split_path.parts) {
        if (out.empty() || out.back() != '/') out += '/';
        out += part;
    }
    return out;
}

int FreeFile() {
    FileTable& t = table();
    std::lock_guard guard(t.lock);
    for (int n = 1; n <= max_file_number; ++n)
        if (!t.files[n].fd.valid()) return n;
    fail(ERR_TOO_MANY_FILES, "every file number is in use", "");
}

void OpenForBinaryRead(int file_number, const std::string& path) {
    if (file_number < 1 || file_number > max_file_number)
        fail(ERR_BAD_FILE_NUMBER, "file number " + std::to_string(file_number) + " for", path);
    FileTable& t = table();
    std::lock_guard guard(t.lock);
    OpenFile& slot = t.files[file_number];
    if (slot.fd.valid()) fail(ERR_FILE_ALREADY_OPEN, "file number " + std::to_string(file_number) + " for", path);
    slot.fd = open_regular(locate(path));
    slot.position = 0;
}

std::size_t Get(int file_number, std::int64_t position, void* buffer, std::size_t size) {
    FileTable& t = table();
    std::lock_guard guard(t.lock);
    if (file_number < 1 || file_number > max_file_number || !t.files[file_number].fd.valid())
        fail(ERR_BAD_FILE_NUMBER, "no file is open under number " + std::to_string(file_number), "");
    if (position < 0) fail(ERR_BAD_RECORD_NUMBER, "byte position " + std::to_string(position), "");
    if (buffer == nullptr && size > 0) fail(ERR_INVALID_CALL, "no buffer to read into", "");
    OpenFile& file = t.files[file_number];
    std::int64_t offset = position == 0 ? file.position : position - 1;
    // Nothing can stand beyond the largest offset; keep offset + size from overflowing.
    std::uint64_t room = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - offset);
    if (size > room) size = static_cast<std::size_t>(room);
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(file.fd.get(), bytes + got, size - got,
                            static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            raise_errno(errno, "cannot read file number " + std::to_string(file_number), "", ERR_DEVICE_IO);
        }
        if (n == 0) break;  // the end of the file: the rest of the buffer stays as it was
        got += static_cast<std::size_t>(n);
    }
    file.position = offset + static_cast<std::int64_t>(got);
    return got;
}

void Close(int file_number) {
    if (file_number < 1 || file_number > max_file_number) return;
    FileTable& t = table();
    std::lock_guard guard(t.lock);
    t.files[file_number] = OpenFile{};
}

void Kill(const std::string& path) {
    Location at = locate(path);
    require_name(at);
    // Below a drive (the program's own folders) a save of this file that was killed halfway left its
    // temporary file; it goes with the file, or on its own when the save never got as far as the file.
    if (at.below_drive) remove_leftover_temporaries(at);
    if (!platform::remove_file(at.folder.get(), at.name)) {
        const int err = errno;
        if (err == EISDIR) fail(ERR_PATH_ACCESS, "a folder, not a file:", path);
        raise_errno(err, "cannot remove", path, ERR_FILE_NOT_FOUND);
    }
}

void MkDir(const std::string& path) {
    Location at = locate(path);
    require_name(at);
    if (!platform::make_folder(at.folder.get(), at.name, 0700))
        raise_errno(errno, "cannot make the folder", path, ERR_PATH_NOT_FOUND);
}

void RmDir(const std::string& path) {
    Location at = locate(path);
    require_name(at);
    // Only a real, empty folder goes; a link at the name is ENOTDIR, never followed.
    if (!platform::remove_folder(at.folder.get(), at.name)) {
        int err = errno;
        if (err == ENOTDIR) fail(ERR_PATH_ACCESS, "not a folder:", path);
        raise_errno(err, "cannot remove the folder", path, ERR_PATH_NOT_FOUND);
    }
}

void FileCopy(const std::string& source, const std::string& target) {
    Fd in = open_regular(locate(source));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) raise_errno(errno, "cannot read the state of", source, ERR_FILE_NOT_FOUND);
    ReplacingFile out(locate(target));
    std::vector<unsigned char> chunk(256 * 1024);
    std::uint64_t offset = 0;
    for (;;) {
        ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            raise_errno(errno, "cannot read", source, ERR_DEVICE_IO);
        }
        if (n == 0) break;
        out.write_at(offset, chunk.data(), static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    out.commit(st.st_mode & 0777, true);
}

namespace {

// In the drive's own folder, beside Sembrid.
constexpr char drive_lock_name[] = ".drive_c.lock";

}  // namespace

DriveLock::DriveLock() {
    std::string root;
    int folder = -1;
    const bool found = win32::GetDriveRootA('C', &root, &folder);
    folder_ = Fd(folder);
    if (!found || !folder_.valid()) fail(ERR_PATH_NOT_FOUND, "drive C: has no folder for its lock", "");
    lock_.emplace(folder_.get(), drive_lock_name);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(drive_lock_wait_seconds);
    for (;;) {
        switch (lock_->try_take()) {
            case platform::LockFile::State::held: return;
            case platform::LockFile::State::unusable: lock_.reset(); return;
            case platform::LockFile::State::busy: break;
        }
        if (std::chrono::steady_clock::now() >= give_up) {
            lock_.reset();
            std::fprintf(stderr,
                         "%s: the lock file %s/%s of drive C: has been held by another process for %d s; "
                         "going on without it\n",
                         program_invocation_short_name, platform::printable(root).c_str(), drive_lock_name,
                         drive_lock_wait_seconds);
            std::fflush(stderr);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

DriveLock::~DriveLock() = default;

RemovedIfEnded::RemovedIfEnded(const std::string& path, bool is_folder) {
    Location at = locate(path);
    require_name(at);
    entry_ = platform::RemovedAtEnd(at.folder.get(), at.name, is_folder);
}

}  // namespace toolkit
