// What the process made for a while, removed when a signal ends it: in the order that leaves nothing, with
// the signal's own ending, and only while an entry is there. Each case runs in a child of its own, whose
// signal handling it changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/removed_at_end.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::RemovedAtEnd;

// The child's wait status after `body` ran in it (its exit status when it returns: 0).
int in_child(const std::function<void()>& body) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return status;
}

bool handled_by_default(int sig) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

struct Folder {
    orv_test::TempFolder temp;
    int fd = ::open(temp.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ~Folder() { ::close(fd); }
};

TEST(RemovedAtEnd, EachEndingSignalRemovesTheEntriesLatestFirstAndEndsWithItself) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Folder folder;
        fs::create_directory(folder.temp.path / "made");
        orv_test::write_file(folder.temp.path / "made" / "file", "12 MB");
        orv_test::write_file(folder.temp.path / "dropped", "not ours any more");
        const int status = in_child([&] {
            const RemovedAtEnd made(folder.fd, "made", true);
            const int inner = ::open((folder.temp.path / "made").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            const RemovedAtEnd file(inner, "file", false);
            ::close(inner);  // the entry holds its own
            { const RemovedAtEnd dropped(folder.fd, "dropped", false); }
            ::raise(sig);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_FALSE(fs::exists(folder.temp.path / "made")) << "the folder went before the file in it";
        EXPECT_TRUE(fs::exists(folder.temp.path / "dropped"));
    }
}

TEST(RemovedAtEnd, HandlersOnlyWhileAnEntryIsAndAnIgnoredSignalStaysIgnored) {
    Folder folder;
    orv_test::write_file(folder.temp.path / "file", "x");
    const int status = in_child([&] {
        ::signal(SIGHUP, SIG_IGN);
        EXPECT_TRUE(handled_by_default(SIGTERM));
        {
            const RemovedAtEnd one(folder.fd, "file", false);
            const RemovedAtEnd two(folder.fd, "other", false);
            EXPECT_FALSE(handled_by_default(SIGTERM));
            EXPECT_FALSE(handled_by_default(SIGINT));
            ::raise(SIGHUP);  // ignored as before: nothing removed, nothing ended
            EXPECT_TRUE(fs::exists(folder.temp.path / "file"));
        }
        EXPECT_TRUE(handled_by_default(SIGTERM));
        EXPECT_TRUE(handled_by_default(SIGINT));
        struct sigaction hup {};
        ::sigaction(SIGHUP, nullptr, &hup);
        EXPECT_EQ(hup.sa_handler, SIG_IGN);
        if (::testing::Test::HasFailure()) _exit(1);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(folder.temp.path / "file"));
}

TEST(RemovedAtEnd, RemovedNowForTheLostDisplay) {
    Folder folder;
    orv_test::write_file(folder.temp.path / "file", "x");
    const RemovedAtEnd entry(folder.fd, "file", false);
    platform::remove_at_end_now();
    EXPECT_FALSE(fs::exists(folder.temp.path / "file"));
}

}  // namespace
