// What the process has made for a while and must not leave behind when it is ended from outside: by
// SIGTERM (the host, a logout), SIGINT (Ctrl+C), SIGHUP, or the loss of the display connection. Each entry
// is a name in a folder that the entry holds open; ending so, the process removes every entry with unlinkat
// (a file, or a folder when it is empty), the latest first, and then ends as it would have: the signal
// again with its previous action, or exit status 1 for the lost display.
//
// The signal handlers are there only while an entry is; a signal that was ignored stays ignored. Below a
// drive, nothing here follows a link: unlinkat removes the name, never what it points to.
#pragma once

#include <string>

namespace platform {

class RemovedAtEnd {
public:
    RemovedAtEnd() = default;
    // `name` in `folder` (a descriptor the caller keeps; the entry holds a duplicate of it). A name too
    // long to keep, or a full table, makes no entry: the name is then only left behind as before.
    RemovedAtEnd(int folder, const std::string& name, bool is_folder);
    ~RemovedAtEnd();
    RemovedAtEnd(RemovedAtEnd&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    RemovedAtEnd& operator=(RemovedAtEnd&& other) noexcept;
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

    bool armed() const { return slot_ >= 0; }

private:
    int slot_ = -1;
};

// Removes every entry now; async-signal-safe. For an ending that is not a signal (the lost display).
void remove_at_end_now();

}  // namespace platform
