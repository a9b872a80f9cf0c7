/*
 * Spawns and supervises child processes. spawn builds the environment and argument arrays before
 * fork, puts the child in its own process group with stdin on /dev/null and output on a given
 * descriptor, and learns of a failed exec through a close-on-exec pipe. Child wraps one such
 * process and owns its capture file; reaped_ records whether waitpid has collected it, and
 * running, wait_exit and the destructor all go through reap. kill stops signalling once the pid
 * may have been reused. stop_and_reap is the SIGTERM-then-SIGKILL shutdown for a bare pid, and
 * wait_until is a general polling loop with a deadline.
 */
#include "tools/xharness/process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tools/xharness/deadline.h"
#include "tools/xharness/process_internal.h"

extern char** environ;

namespace xharness {

namespace detail {

int make_capture_file() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xharness-XXXXXX";
    // mkostemp replaces the six X's with a unique name and opens the file exclusively. O_CLOEXEC
    // keeps this descriptor out of unrelated children, while spawn's dup2 gives the capturing
    // child copies without that flag.
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("xharness: cannot make a capture file: " + std::string(std::strerror(errno)));
    }
    // The file is unlinked at once. The open descriptor keeps its data readable, and the space is
    // freed when the last descriptor closes.
    unlink(pattern.c_str());
    return fd;
}

std::string read_whole(int fd) {
    std::string text;
    if (fd < 0) return text;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        // pread at an explicit offset leaves the shared file offset alone, so the child keeps
        // appending where it was, and each call rereads from the start.
        ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        // 0 means end of file. Any error other than EINTR ends the read with what was collected so
        // far.
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    return text;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& extra_env,
            int out_fd, int keep_fd) {
    if (argv.empty()) throw std::runtime_error("xharness: empty command");

    // Everything the child needs is built before fork: between fork and exec only async-signal-safe calls.
    std::vector<std::string> env_strings;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        // An entry without '=' yields npos here, so the whole entry becomes its key.
        std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : extra_env) replaced = replaced || k == key;
        // Example: with DISPLAY=:0 inherited and extra_env holding {DISPLAY, :5}, the inherited
        // entry is dropped here and DISPLAY=:5 is appended below, so each overridden name appears
        // once.
        if (!replaced) env_strings.push_back(std::move(entry));
    }
    for (const auto& [k, v] : extra_env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // execvpe needs char*, which const strings cannot provide, so the arguments are copied into
    // strings owned here. These copies and env_strings must live until exec.
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);

    int report[2];  // the child writes errno here if exec fails; closed by a successful exec
    if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("xharness: pipe: " + std::string(std::strerror(errno)));
    // If /dev/null cannot be opened, the child keeps the parent's stdin.
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t parent = getpid();

    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        close(report[0]);
        close(report[1]);
        if (null_fd >= 0) close(null_fd);
        throw std::runtime_error("xharness: fork: " + std::string(std::strerror(e)));
    }
    if (pid == 0) {
        // PR_SET_PDEATHSIG fires when the thread that forked exits, not only when the whole
        // process does.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);  // the parent died before prctl took hold
        // setpgid is called on both sides so the group exists whichever process runs first.
        // kill(-pid) then reaches the child and anything it starts.
        setpgid(0, 0);
        // dup2 clears close-on-exec on the new descriptor, so fds 0, 1 and 2 survive exec even
        // though null_fd and out_fd do not.
        if (null_fd >= 0) dup2(null_fd, 0);
        if (out_fd >= 0) {
            dup2(out_fd, 1);
            dup2(out_fd, 2);
        }
        // Clearing FD_CLOEXEC lets this one descriptor, such as a pipe the child reports on,
        // survive exec.
        if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
        execvpe(args[0], args.data(), envp.data());
        int e = errno;
        // Only async-signal-safe calls are made here: the errno is written and _exit skips the
        // atexit handlers and stdio buffers inherited from the parent.
        ssize_t ignored = write(report[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    // The parent must drop its write end, or the read below would never see end of file after a
    // successful exec.
    close(report[1]);
    if (null_fd >= 0) close(null_fd);
    setpgid(pid, pid);  // also from this side, so kill(-pid) works at once
    int child_errno = 0;
    ssize_t n;
    // Blocks until exec succeeds (the pipe closes and n is 0) or fails (the child's errno arrives
    // and n is sizeof(int)).
    do n = read(report[0], &child_errno, sizeof child_errno);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        int status;
        // The failed child has already left with 127; reaping it here leaves no zombie before the
        // error is thrown.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw std::runtime_error("xharness: cannot run '" + argv[0] + "': " + std::strerror(child_errno));
    }
    return pid;
}

void stop_and_reap(pid_t pid, int grace_ms) {
    if (pid <= 0) return;
    // The group may not exist, for example when the leader never got its own group, so the single
    // process is signalled instead.
    if (::kill(-pid, SIGTERM) != 0) ::kill(pid, SIGTERM);
    auto deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
    int status;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        // An error other than EINTR, such as ECHILD, means there is nothing left to wait for.
        if (r == pid || (r < 0 && errno != EINTR)) return;
        if (Clock::now() >= deadline) break;
        // Checks every 5 ms, so a grace_ms of 1000 allows about 200 checks before SIGKILL.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
    // After SIGKILL this blocking wait cannot hang for long. It retries only when interrupted by a
    // signal.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace detail

namespace {

int decode_status(int status) {
    // Example: exit(3) gives 3 and death by SIGKILL (9) gives 137. Any other status gives -1.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

using detail::Clock;
using detail::remaining_ms;

Child::Child(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> extra_env,
             bool capture_output) {
    if (capture_output) out_fd_ = detail::make_capture_file();
    try {
        pid_ = detail::spawn(argv, extra_env, out_fd_, -1);
    } catch (...) {
        // A constructor that throws runs no destructor, so the capture file is closed here or it
        // would leak.
        if (out_fd_ >= 0) close(out_fd_);
        out_fd_ = -1;
        throw;
    }
}

Child::~Child() {
    if (!reaped_) {
        // The whole group is killed first, so the blocking reap that follows cannot wait forever.
        kill(SIGKILL);
        reap(true);
    }
    if (out_fd_ >= 0) close(out_fd_);
}

bool Child::reap(bool block) {
    if (reaped_) return true;
    int status = 0;
    for (;;) {
        // With WNOHANG a still-running child makes waitpid return 0. That leaves reaped_ false and
        // is reported as not yet gone.
        pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r == pid_) {
            reaped_ = true;
            status_ = decode_status(status);
        } else if (r < 0) {  // not our child any more (someone else reaped it): treat as gone
            reaped_ = true;
            status_ = -1;
        }
        return reaped_;
    }
}

bool Child::running() { return !reap(false); }

bool Child::stopped() const {
    // The state letter follows the command's name, which is in parentheses and may hold any character.
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // A stat line reads like "42 (my prog) T 1 ...". rfind takes the last ')' so one inside the
    // name does no harm, and the state letter sits two characters after it. A missing file gives
    // an empty line and therefore false.
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T';
}

bool Child::wait_exit(int timeout_ms, int* exit_status) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // reap is tried before the deadline is checked, so a timeout of 0 still reports a child that
    // has already exited.
    while (!reap(false)) {
        if (remaining_ms(deadline) == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (exit_status) *exit_status = status_;
    return true;
}

void Child::kill(int sig) {
    if (reaped_) return;  // the pid may belong to someone else by now
    // If signalling the group fails, the single pid is tried.
    if (::kill(-pid_, sig) != 0) ::kill(pid_, sig);
}

// Reads from offset 0 each time, so repeated calls return everything printed so far, not only what
// is new.
std::string Child::output() { return detail::read_whole(out_fd_); }

bool wait_until(const std::function<bool()>& condition, int timeout_ms, int poll_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The condition is tested before the deadline, so it runs at least once even with a
        // timeout of 0.
        if (condition()) return true;
        if (remaining_ms(deadline) == 0) return false;
        // The sleep is clamped to the time left and to at least 1 ms. Example: a timeout of 50
        // with poll 20 checks near 0, 20, 40 and 50 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, std::min(poll_ms, remaining_ms(deadline)))));
    }
}

}  // namespace xharness
