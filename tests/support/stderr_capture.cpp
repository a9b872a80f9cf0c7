/*
 * Redirects a stream's file descriptor into a temporary file with dup2, keeping a duplicate of the
 * old descriptor. When text() or the destructor ends the capture, it restores that descriptor and
 * reads the file back once.
 */
#include "tests/support/stderr_capture.h"

#include <unistd.h>

namespace orv_test {

StderrCapture::StderrCapture(std::FILE* stream) : stream_(stream) {
    // Output buffered before the capture goes to its old destination first.
    std::fflush(stream_);
    file_ = std::tmpfile();
    saved_ = dup(fileno(stream_));
    dup2(fileno(file_), fileno(stream_));
}

StderrCapture::~StderrCapture() { text(); }

std::string StderrCapture::text() {
    // After the first call, done_ makes later calls, including the destructor's, return the stored
    // text without restoring or closing again.
    if (!done_) {
        std::fflush(stream_);
        dup2(saved_, fileno(stream_));
        close(saved_);
        std::rewind(file_);
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text_.append(buffer, n);
        std::fclose(file_);
        done_ = true;
    }
    return text_;
}

}  // namespace orv_test
