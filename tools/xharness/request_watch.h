// A watch on the requests one X client makes, in the server's order (the RECORD extension).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/xharness/x11_types.h"

namespace xharness {

// What one X client asks of the server and where the test moved the pointer, in the one order in which
// the server carries them out (the RECORD extension). A test can so wait until the program under test has
// made a request after a move of the test (read the pointer, say), instead of waiting for some time.
class RequestWatch {
public:
    // A place in that order: 0 is "none"; a larger place came later.
    using Place = std::uint64_t;

    // Watches the client that owns `client_window` for the core protocol requests given by their codes
    // (X_QueryPointer, ... from <X11/Xproto.h>), over two connections of its own to `display_name`.
    // Throws std::runtime_error when the connections or the RECORD extension are missing.
    RequestWatch(const std::string& display_name, Window client_window, std::vector<int> core_requests);
    ~RequestWatch();
    RequestWatch(const RequestWatch&) = delete;
    RequestWatch& operator=(const RequestWatch&) = delete;

    // Moves the pointer to screen (x, y) with XTest and returns the place of that move; 0 when the server
    // did not report it within timeout_ms (a guard against a hang). The pointer must not be at (x, y).
    Place move_pointer(int x, int y, int timeout_ms = 20000);
    // The place of the client's first `request` after `after`, waiting for it up to timeout_ms (a guard
    // against a hang); 0 when none came.
    Place wait_for(int request, Place after, int timeout_ms = 20000);
    // The same without waiting: among what the server has reported so far; 0 when none.
    Place seen(int request, Place after);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace xharness
