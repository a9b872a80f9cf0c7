// Shared by the file statements and the picture save: program paths resolved to an opened folder, and
// files written under a temporary name and renamed into place. Not part of the toolkit's interface.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/folder_files.h"
#include "platform/replacing_file.h"

namespace toolkit::detail {

// Error numbers the file statements raise beside those of errors.h.
constexpr int ERR_DEVICE_IO = 57;
constexpr int ERR_DISK_FULL = 61;
constexpr int ERR_BAD_RECORD_NUMBER = 63;
constexpr int ERR_TOO_MANY_FILES = 67;

using platform::Fd;

// Raises toolkit::Error for a failed system call: `what` says what was being done, `path` is the path as
// the caller wrote it, `missing` the number to raise when the entry does not exist.
[[noreturn]] void raise_errno(int err, const std::string& what, const std::string& path, int missing);

// A path resolved to the folder that holds its last entry. Below a drive the folder was reached without
// following any symbolic link; a host path's folder is reached the ordinary way.
struct Location {
    Fd folder;
    std::string name;  // the last entry; empty when the path names a drive's root
    std::string path;  // the path as the caller wrote it, for messages
    bool below_drive = false;
};
// Raises ERR_PATH_NOT_FOUND when the drive has no folder or a folder on the way is missing, and
// ERR_PATH_ACCESS when a symbolic link or ".." stands on the way below a drive.
Location locate(const std::string& path);

// A new file written under a temporary name beside its target (mode 0600, never through a link) and
// renamed onto the target by commit(): the target is replaced whole or not at all, and a link at its name
// is replaced, never written through. Destroyed without commit(), the temporary file is removed; so it is
// when a signal or the lost display ends the process meanwhile (platform/removed_at_end.h). The
// temporary name is "." + the target's name (its first 200 bytes, to stay within the file system's name
// length) + "." + 8 letters or digits; see platform/replacing_file.h.
class ReplacingFile {
public:
    explicit ReplacingFile(Location target);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    int fd() const { return file_.fd(); }
    const std::string& path() const { return target_.path; }
    // Reserves `size` bytes (the room is taken now where the file system can, so a full disk shows here).
    void set_size(std::uint64_t size);
    void write_at(std::uint64_t offset, const void* data, std::size_t size);
    // Sets the permission bits, flushes to disk when `durable`, and renames the file onto the target.
    void commit(mode_t mode, bool durable);

private:
    Location target_;  // holds the folder open while file_ lives
    platform::ReplacingFile file_;
};

// Removes the temporary files that ReplacingFile of `at` left when its process was killed: names of its
// pattern only, regular files of this user with one link that no live ReplacingFile holds. Nothing else
// is touched and no link is followed; failures are ignored. `at` names a file (require_name).
void remove_leftover_temporaries(const Location& at);

}  // namespace toolkit::detail
