// Run-time errors of the form toolkit and the three ways a routine meets them: skip the failed step and
// go on, go to the routine's own handler (a try/catch), or none, where the error ends the program.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace toolkit {

// Error numbers as the toolkit raises them.
constexpr int ERR_INVALID_CALL = 5;
constexpr int ERR_OVERFLOW = 6;
constexpr int ERR_OUT_OF_MEMORY = 7;
constexpr int ERR_SUBSCRIPT = 9;
constexpr int ERR_TYPE_MISMATCH = 13;
constexpr int ERR_BAD_FILE_NUMBER = 52;
constexpr int ERR_FILE_NOT_FOUND = 53;
constexpr int ERR_BAD_FILE_MODE = 54;
constexpr int ERR_FILE_ALREADY_OPEN = 55;
constexpr int ERR_FILE_EXISTS = 58;
constexpr int ERR_PERMISSION_DENIED = 70;
constexpr int ERR_PATH_ACCESS = 75;
constexpr int ERR_PATH_NOT_FOUND = 76;
constexpr int ERR_INVALID_PICTURE = 481;

class Error : public std::runtime_error {
public:
    Error(int number, const std::string& description) : std::runtime_error(description), number_(number) {}
    int number() const noexcept { return number_; }

private:
    int number_;
};

// Runs one step; an Error it raises abandons the step. True when the step ran to its end.
template <typename Step>
bool try_step(Step&& step) {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const Error&) {
        return false;
    }
}

// "Skip failed steps": runs every step in order; a step that raises an Error is abandoned and the next
// one runs.
template <typename... Steps>
void skip_failed(Steps&&... steps) {
    (try_step(std::forward<Steps>(steps)), ...);
}

// What happens to an Error that reaches no handler: one line on standard error, then the program ends.
[[noreturn]] void unhandled_error(const Error& error);

}  // namespace toolkit
