// File statements. Paths are the program's own: "C:\Sembrid\x.com" names a file below the folder that
// stands for drive C: (see win32::GetDriveRootA); any other path is a host path, with '\' taken as '/'.
// Below drive C: no symbolic link is ever followed: a link in the path is refused with an error.
// Every failure raises toolkit::Error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/folder_files.h"
#include "platform/removed_at_end.h"

namespace toolkit {

// The host path for a program path; raises ERR_PATH_NOT_FOUND when drive C: has no usable folder.
std::string host_path(const std::string& path);

int FreeFile();  // the lowest file number not in use, from 1
void OpenForBinaryRead(int file_number, const std::string& path);
// Reads up to `size` bytes at the 1-based byte `position` (0: the current position) and moves the current
// position past them. A read past the end of the file fills what it can and leaves the rest as it was;
// that is no error. Returns the number of bytes read.
std::size_t Get(int file_number, std::int64_t position, void* buffer, std::size_t size);
void Close(int file_number);
// Removes a file (a link at the path is removed, never followed). Below a drive it also removes what a
// killed SavePicture or FileCopy of that file left under its temporary name, even when the file itself
// is not there (which still raises ERR_FILE_NOT_FOUND).
void Kill(const std::string& path);
void MkDir(const std::string& path);  // mode 0700
void RmDir(const std::string& path);  // only an empty folder
void FileCopy(const std::string& source, const std::string& target);

// Drive C:'s advisory lock, held while this lives: a sequence of statements on the drive that another
// process of the same user must not interleave with its own (two starts on two displays) runs under it.
// A lock that another process holds is waited for, but not for ever: after `drive_lock_wait_seconds` it is
// taken to be stuck (a stopped process), one line on stderr names the lock file, and the sequence goes on
// without it. The lock file (in the drive's folder, never through a link) is removed again on release.
// Raises ERR_PATH_NOT_FOUND when drive C: has no usable folder; a lock file that cannot be made (a
// read-only drive) is no error: the sequence goes on without the lock and its own steps fail as they do.
constexpr int drive_lock_wait_seconds = 5;
class DriveLock {
public:
    DriveLock();
    ~DriveLock();
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;
    bool held() const { return lock_ && lock_->held(); }

private:
    platform::Fd folder_;
    std::optional<platform::LockFile> lock_;  // while held, or while waiting for it; let go before folder_ closes
};

// While this lives, the file (or the empty folder) at `path` is removed if the process is ended from
// outside (a signal, the lost display; see platform/removed_at_end.h): for what the program makes only for
// a while. The folder that holds it must exist (else what locating it raises).
class RemovedIfEnded {
public:
    RemovedIfEnded(const std::string& path, bool is_folder);

private:
    platform::RemovedAtEnd entry_;
};

}  // namespace toolkit
