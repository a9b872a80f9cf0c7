// Child processes for the tests and the runner: spawned with their output captured, in their own process
// group, never outliving the test that started them; and polling for a condition with a time limit.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace xharness {

// A spawned process with stdin from /dev/null and stdout+stderr captured together in an unlinked
// temporary file (or left on ours when capture_output is false). It runs in its own process group and
// gets SIGKILL if the spawning thread dies, so a crashing test leaves nothing behind. A program that
// cannot be started throws std::runtime_error.
class Child {
public:
    Child(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> extra_env = {},
          bool capture_output = true);
    ~Child();  // SIGKILL to its process group and reap, if still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    bool stopped() const;  // stopped by a signal (SIGSTOP, SIGTSTP...): neither running nor gone
    // False on timeout. exit_status: the exit code, or 128 + the signal that ended it.
    bool wait_exit(int timeout_ms, int* exit_status = nullptr);
    void kill(int sig = SIGKILL);  // to its whole process group, while it has not been reaped
    std::string output();          // everything it printed so far ("" when not captured)

private:
    bool reap(bool block);
    pid_t pid_ = -1;
    int out_fd_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// Polls condition until it holds or timeout_ms pass; returns its last value.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 20000, int poll_ms = 20);

}  // namespace xharness
