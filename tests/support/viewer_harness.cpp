/*
 * Runs a test body in a forked child against a fresh Xvfb and a given drive, and can swap the
 * bytes of the picture the program saved before the program reads them back. in_child starts the
 * server and makes it the default display before forking, so the child inherits that display. The
 * parent then polls waitpid and turns the child's exit status or signal into failures.
 * replace_saved_file installs a GetDriveRootA hook once per process. After each successful lookup,
 * the hook overwrites the saved file if it exists.
 */
#include "tests/support/viewer_harness.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/backend.h"
#include "tools/xharness/xharness.h"

namespace viewer_harness {

namespace fs = std::filesystem;
using platform::Backend;

namespace {

std::vector<std::uint8_t>& replacement() {
    static std::vector<std::uint8_t> bytes;
    return bytes;
}
// Set by replace_saved_file and cleared once the file has been overwritten, so each call replaces
// at most one saved file.
bool replacement_pending = false;
// The table entry that was in place before the hook, which the hook calls for the real answer. It
// stays null until the first replace_saved_file, and that is how the function knows to install the
// hook.
decltype(Backend::GetDriveRootA) real_drive_root = nullptr;

// Every file statement below drive C: asks for the drive's folder first. The save writes the temporary
// file under a passing name and renames it at the end, so the first question after the file has
// appeared comes from the open that reads it back.
win32::BOOL drive_root_replacing(char letter, std::string* path, int* folder) {
    const win32::BOOL ok = real_drive_root(letter, path, folder);
    if (ok && replacement_pending) {
        const fs::path file = fs::path(*path) / "Sembrid" / "panorama.com";
        std::error_code ec;
        // Only an existing regular file that is not a link is overwritten; otherwise the
        // replacement stays pending for a later lookup.
        if (fs::is_regular_file(file, ec) && !fs::is_symlink(file, ec)) {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(replacement().data()),
                      static_cast<std::streamsize>(replacement().size()));
            replacement_pending = false;
        }
    }
    return ok;
}

}  // namespace

void in_child(int screen_width, int screen_height, const fs::path& drive_root, const std::function<void()>& body) {
    xharness::Xvfb xvfb(screen_width, screen_height);
    xvfb.make_default();
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << "fork failed";
    if (pid == 0) {
        ::setenv("ORVELANTO_DRIVE_C", drive_root.c_str(), 1);
        int status = 0;
        {
            // Within this scope an exit the program asks for throws ProgramEnded, which is caught
            // below as an end the body did not expect.
            platform::ScopedOverride ending(&Backend::ExitProcess, orv_test::end_by_exception);
            try {
                body();
            } catch (const orv_test::ProgramEnded& e) {
                ADD_FAILURE() << "the program ended (code " << e.code << ")";
            } catch (const std::exception& e) {
                ADD_FAILURE() << "exception: " << e.what();
            } catch (...) {
                ADD_FAILURE() << "unknown exception";
            }
            // The child reports the failures recorded in it through its exit status, which the
            // parent turns into its own expectation.
            status = ::testing::Test::HasFailure() ? 1 : 0;
        }
        // Flushed by hand because _exit, unlike exit, flushes no stdio buffers and runs no atexit
        // handlers or static destructors.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    int status = 0;
    pid_t done = 0;
    // Polls every 10 ms for up to 120000 ms; waitpid with WNOHANG returns 0 while the child is
    // still running.
    const bool finished = xharness::wait_until(
        [&] {
            done = ::waitpid(pid, &status, WNOHANG);
            return done == pid;
        },
        120000, 10);
    // A child that hangs is killed and reaped so that it does not linger, and then the test stops.
    if (!finished) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the child did not finish within 120 s";
    }
    // A death by signal, such as a crash, is reported separately from a normal exit with failed
    // expectations.
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the child died of signal " << WTERMSIG(status);
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's expectations failed (see its output above)";
    }
}

void replace_saved_file(std::vector<std::uint8_t> bytes) {
    replacement() = std::move(bytes);
    replacement_pending = true;
    // The hook is installed on the first call only; later calls just replace the bytes and set the
    // flag again.
    if (real_drive_root == nullptr) {
        // Lives for the rest of the child.
        static platform::ScopedOverride hook(&Backend::GetDriveRootA, drive_root_replacing);
        real_drive_root = hook.original();
    }
}

std::vector<std::uint8_t> bmp_file(int width, int height, const std::vector<std::uint8_t>& bgr_top_down) {
    // Each row is padded to a multiple of four bytes. For width 5: 5*3 = 15, (15+3)/4*4 = 16.
    const int row = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixel_bytes = static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(height);
    // 54 bytes of headers (a 14-byte file header and a 40-byte info header) come before the
    // pixels; the padding and every field not written stay zero.
    std::vector<std::uint8_t> out(54 + pixel_bytes, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    // Little-endian fields at offset 2 (file size), 10 (start of the pixels), 14 (info header
    // size), 18 and 22 (width and height), 26 (planes), 28 (bits per pixel) and 34 (pixel byte
    // count).
    put32(2, 54 + pixel_bytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    put32(34, pixel_bytes);
    for (int y = 0; y < height; ++y) {
        // A positive height means the rows are stored bottom first, so with height 3 input row 0
        // goes to file row 2.
        const int file_row = height - 1 - y;  // bottom row first
        for (int x = 0; x < width * 3; ++x)
            out[54 + static_cast<std::size_t>(file_row) * row + x] =
                bgr_top_down[(static_cast<std::size_t>(y) * width * 3) + x];
    }
    return out;
}

TextureSize bound_texture_size() {
    GLint width = -1, height = -1;
    // Queries level 0 of the 2D texture bound in the current context.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    return {width, height};
}

}  // namespace viewer_harness
