// What is written to standard error while a test looks.
#pragma once

#include <cstdio>
#include <string>

namespace orv_test {

// Collects what is written to standard error (or to the stream given, such as stdout), down to its file
// descriptor, while it lives or until text(); the descriptor is put back also when a check stops the test.
class StderrCapture {
public:
    explicit StderrCapture(std::FILE* stream = stderr);
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text();  // stops the capture

private:
    std::FILE* stream_;
    int saved_ = -1;
    std::FILE* file_ = nullptr;
    bool done_ = false;
    std::string text_;
};

}  // namespace orv_test
