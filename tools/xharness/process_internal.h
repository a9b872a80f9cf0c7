// Inside the harness only: the process primitives that Child and the Xvfb starter share.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace xharness::detail {

// An unlinked temporary file for a child's output: nothing is left on disk, whatever happens.
int make_capture_file();

// Everything written to fd so far, read from its start; "" for a negative fd.
std::string read_whole(int fd);

// fork + exec with the child's stdout and stderr on out_fd, stdin on /dev/null, in its own process group,
// killed when the spawning thread dies. keep_fd (if >= 0) stays open in the child. Throws if exec fails.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& extra_env,
            int out_fd, int keep_fd);

// Stops a process group: SIGTERM, then SIGKILL after grace_ms; always reaps the leader.
void stop_and_reap(pid_t pid, int grace_ms);

}  // namespace xharness::detail
