// The tests' message pump: runs the calling thread's window messages as the program's own loop does
// (TranslateMessage, then DispatchMessageA) while a test waits for something to happen.
#pragma once

#include <functional>

namespace orv_test {

// Dispatches every message waiting now, calling `after_each` after each one. A quit message has no
// window to go to and is dropped. True when there was any message.
bool dispatch_waiting(const std::function<void()>& after_each = {});

// Dispatches messages until `condition` holds (asked after each round) or `timeout_ms` pass, which only
// guards against a hang; false on timeout.
bool pump_until(const std::function<bool()>& condition, int timeout_ms = 20000,
                const std::function<void()>& after_each = {});

// For checks that something does NOT happen: a round trip to the X server on the platform's connection
// (so every event the server sent the platform before now, in the server's own order, has arrived), then
// every message waiting is dispatched, those events' included, with paints and timers due. Repeated while
// a round brought messages, as handling one may make requests that bring more events. Afterwards the
// program has seen all that the action before it caused, however slowly the machine runs.
void pump_past_server(const std::function<void()>& after_each = {});

}  // namespace orv_test
