// A file replaced whole or not at all: written under a temporary name beside its target, in a folder the
// caller holds open, and renamed onto the target. Each caller names its temporary files its own way, and
// the temporary files that its killed processes left are recognised by that pattern and swept away.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/folder_files.h"
#include "platform/removed_at_end.h"

namespace platform {

// The names of a caller's temporary files: `prefix`, then `letters` random letters or digits. A caller
// keeps its pattern, so that what an earlier version of it left behind is still found.
struct TemporaryNames {
    std::string prefix;
    std::size_t letters = 0;

    bool matches(const std::string& name) const;
};

// A new file (mode 0600, made with O_EXCL, never through a link) under a temporary name in `folder`, renamed
// onto `target` by commit(): the target is replaced whole or not at all, and a link at its name is
// replaced, never written through. Discarded (or destroyed) without commit(), the temporary file is
// removed. The temporary file is locked (flock) while it lives, which tells it from one that a killed
// process left (remove_leftover_temporaries). The caller keeps `folder` open while this lives.
class ReplacingFile {
public:
    // The step that failed, so that each caller can say so in its own words.
    enum class Step {
        none,
        create,        // no temporary file could be made
        no_free_name,  // every name tried was taken (err is EEXIST)
        reserve,       // the room for the file could not be taken
        resize,        // the file could not be sized (where room cannot be reserved)
        write,
        wrote_nothing,  // the system took no byte and gave no reason (err is 0)
        permissions,
        flush,
        rename,
        close,  // after the rename: the file is in place, but closing it reported an error
    };
    struct Result {
        Step failed = Step::none;
        int err = 0;  // the errno of the failed call
        explicit operator bool() const { return failed == Step::none; }
    };

    ReplacingFile() = default;
    ~ReplacingFile() { discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes and locks the temporary file. With `removed_if_ended`, a signal or the lost display that ends
    // the process meanwhile removes it too (platform/removed_at_end.h).
    Result create(int folder, const std::string& target, const TemporaryNames& names, bool removed_if_ended);
    int fd() const { return file_.get(); }
    // Reserves `size` bytes (the room is taken now where the file system can, so a full disk shows here).
    Result set_size(std::uint64_t size);
    Result write_at(std::uint64_t offset, const void* data, std::size_t size);
    // Sets the permission bits, flushes to disk when `durable`, and renames the file onto the target.
    Result commit(mode_t mode, bool durable);
    // Removes the temporary file (nothing once committed).
    void discard();

private:
    int folder_ = -1;
    std::string target_;
    std::string temp_name_;
    Fd file_;
    RemovedAtEnd at_end_;
};

// Removes the temporary files of `names` in `folder` that ReplacingFile left when its process was killed:
// regular files of this user with one link that no live ReplacingFile holds locked. Nothing else is
// touched and no link is followed; failures are ignored.
void remove_leftover_temporaries(int folder, const TemporaryNames& names);

}  // namespace platform
