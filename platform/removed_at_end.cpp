// The table of what is removed at an ending from outside, and the signal handler that removes it. The
// handler only reads the table (atomics and fixed buffers) and calls unlinkat, sigaction and raise.
#include "platform/removed_at_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {

namespace {

constexpr int slot_count = 16;
constexpr std::size_t name_room = 256;  // a file name and its terminating zero

// A slot is filled (name, flags, order) before its folder is stored, and its folder is taken back (-1)
// before anything else in it changes, so a handler that sees a folder sees the rest as it was filled.
struct Slot {
    std::atomic<int> folder{-1};
    char name[name_room] = {};
    int flags = 0;
    unsigned long order = 0;
};

Slot slots[slot_count];
std::atomic<int> removals_running{0};

constexpr int ending_signals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int signal_count = static_cast<int>(sizeof ending_signals / sizeof ending_signals[0]);
struct sigaction previous[signal_count];
std::atomic<bool> handled[signal_count];

std::mutex table_lock;  // filling and emptying slots; never taken by the handler
int armed_count = 0;
unsigned long next_order = 0;

void remove_all() noexcept {
    removals_running.fetch_add(1);
    struct Taken {
        int folder;
        int slot;
        unsigned long order;
    };
    Taken taken[slot_count];
    int count = 0;
    for (int i = 0; i < slot_count; ++i) {
        const int folder = slots[i].folder.load();
        if (folder < 0) continue;
        // The latest first: a file goes before the folder made to hold it.
        int at = count++;
        while (at > 0 && taken[at - 1].order < slots[i].order) {
            taken[at] = taken[at - 1];
            --at;
        }
        taken[at] = {folder, i, slots[i].order};
    }
    for (int i = 0; i < count; ++i) ::unlinkat(taken[i].folder, slots[taken[i].slot].name, slots[taken[i].slot].flags);
    removals_running.fetch_sub(1);
}

void on_ending_signal(int sig) {
    const int saved_errno = errno;
    remove_all();
    // The signal again, with what it did before: blocked while this handler runs, it is delivered when the
    // handler returns, and by default ends the process with it.
    for (int i = 0; i < signal_count; ++i) {
        if (ending_signals[i] != sig) continue;
        ::sigaction(sig, &previous[i], nullptr);
        handled[i].store(false);
    }
    ::raise(sig);
    errno = saved_errno;
}

void install_handlers() {
    for (int i = 0; i < signal_count; ++i) {
        struct sigaction now {};
        if (::sigaction(ending_signals[i], nullptr, &now) != 0) continue;
        // An ignored signal (nohup, a host that ignores SIGINT) ends nothing: it stays ignored.
        if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
        struct sigaction mine {};
        mine.sa_handler = on_ending_signal;
        sigemptyset(&mine.sa_mask);
        for (int s : ending_signals) sigaddset(&mine.sa_mask, s);
        mine.sa_flags = SA_RESTART;
        previous[i] = now;
        if (::sigaction(ending_signals[i], &mine, nullptr) == 0) handled[i].store(true);
    }
}

void remove_handlers() {
    for (int i = 0; i < signal_count; ++i)
        if (handled[i].exchange(false)) ::sigaction(ending_signals[i], &previous[i], nullptr);
}

}  // namespace

RemovedAtEnd::RemovedAtEnd(int folder, const std::string& name, bool is_folder) {
    if (folder < 0 || name.empty() || name.size() >= name_room || name.find('/') != std::string::npos) return;
    std::lock_guard guard(table_lock);
    int free_slot = -1;
    for (int i = 0; i < slot_count && free_slot < 0; ++i)
        if (slots[i].folder.load() < 0) free_slot = i;
    if (free_slot < 0) return;
    const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return;
    Slot& slot = slots[free_slot];
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.flags = is_folder ? AT_REMOVEDIR : 0;
    slot.order = ++next_order;
    slot.folder.store(own);
    slot_ = free_slot;
    if (armed_count++ == 0) install_handlers();
}

RemovedAtEnd::~RemovedAtEnd() {
    if (slot_ < 0) return;
    std::lock_guard guard(table_lock);
    const int folder = slots[slot_].folder.exchange(-1);
    // A removal that may have taken the descriptor before it was taken back ends the process when done;
    // until then the descriptor stays open, so it never names another folder.
    while (removals_running.load() > 0) std::this_thread::yield();
    ::close(folder);
    if (--armed_count == 0) remove_handlers();
}

RemovedAtEnd& RemovedAtEnd::operator=(RemovedAtEnd&& other) noexcept {
    if (this != &other) {
        RemovedAtEnd gone(std::move(*this));
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

void remove_at_end_now() { remove_all(); }

}  // namespace platform
