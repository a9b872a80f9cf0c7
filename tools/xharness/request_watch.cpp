/*
 * Records, through the X RECORD extension, one client's chosen core requests and the pointer's
 * motion events into one list whose order is the server's. The control connection creates the
 * context and sends the pointer moves. The data connection is handed to XRecordEnableContextAsync,
 * and each XRecordProcessReplies on it runs State::take, which appends to items. Callers hold
 * Places, which are 1-based indexes into items, and find scans forward from a Place, reading more
 * until a match arrives or the time runs out. The constructor waits for the start of data, for up
 * to 20 s, before returning.
 */
#include "tools/xharness/request_watch.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "tools/xharness/deadline.h"
#include "tools/xharness/input.h"

namespace xharness {

using detail::Clock;
using detail::remaining_ms;

struct RequestWatch::State {
    struct Item {
        bool request;  // a request of the watched client, else a pointer move
        int code;      // the request's code
        int x, y;      // where the pointer went
    };
    Display* control = nullptr;  // makes the context and the moves
    Display* data = nullptr;     // receives what the server reports
    XRecordContext context = 0;
    std::vector<Item> items;  // place n is items[n - 1]
    bool started = false;

    static void take(XPointer self, XRecordInterceptData* d) {
        State& s = *reinterpret_cast<State*>(self);
        // Start of data is the signal that the context is live; it adds no item.
        if (d->category == XRecordStartOfData) {
            s.started = true;
        } else if (d->category == XRecordFromClient && d->data != nullptr) {
            // For a request from the client, the first byte of the recorded data is its major
            // opcode, the same code the ranges select.
            s.items.push_back({true, d->data[0], 0, 0});
        } else if (d->category == XRecordFromServer && d->data != nullptr && (d->data[0] & 0x7F) == MotionNotify) {
            xEvent event;
            // The bytes are copied out with memcpy because the recorded data need not be aligned
            // for an xEvent.
            std::memcpy(&event, d->data, sizeof event);
            s.items.push_back({false, 0, event.u.keyButtonPointer.rootX, event.u.keyButtonPointer.rootY});
        }
        // Every intercepted datum is freed here, whether it was used or not.
        XRecordFreeData(d);
    }

    // Takes in what has arrived; when that is nothing, waits up to `ms` for more.
    void read(int ms) {
        const std::size_t had = items.size();
        const bool had_started = started;
        XRecordProcessReplies(data);
        // Returns at once when something new arrived or no wait was asked for. Only an idle call
        // blocks, and then for a single poll of the socket.
        if (items.size() != had || started != had_started || ms <= 0) return;
        pollfd p{ConnectionNumber(data), POLLIN, 0};
        if (::poll(&p, 1, ms) > 0) XRecordProcessReplies(data);
    }

    // The first place after `after` that `match` accepts, reading until it comes or the time is up.
    Place find(Place after, int timeout_ms, const std::function<bool(const Item&)>& match) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        // next continues from where the last scan stopped, so items already rejected are not
        // tested again after each read. Example: after = 3 starts at items[3], which is place 4.
        for (Place next = after + 1;;) {
            for (; next <= items.size(); ++next)
                if (match(items[next - 1])) return next;
            const int left = remaining_ms(deadline);
            if (left == 0) return 0;
            // Reads in slices of at most 50 ms so the deadline is checked often. A timeout of 0
            // never reads and only scans.
            read(std::min(left, 50));
        }
    }
};

RequestWatch::RequestWatch(const std::string& display_name, Window client_window, std::vector<int> core_requests)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.control = XOpenDisplay(display_name.c_str());
    // A second connection is needed because an enabled context sends its data to that connection
    // alone, leaving the control connection free for requests.
    s.data = XOpenDisplay(display_name.c_str());
    int major = 0, minor = 0;
    if (s.control == nullptr || s.data == nullptr || !XRecordQueryVersion(s.control, &major, &minor)) {
        if (s.data) XCloseDisplay(s.data);
        if (s.control) XCloseDisplay(s.control);
        throw std::runtime_error("no X connection with the RECORD extension on " + display_name);
    }
    // One range per request code, the first also for the pointer's moves.
    std::vector<XRecordRange*> ranges;
    for (int code : core_requests) {
        XRecordRange* r = XRecordAllocRange();
        // first == last selects exactly one request code. The cast keeps the low byte, since core
        // opcodes fit in one byte.
        r->core_requests.first = r->core_requests.last = static_cast<unsigned char>(code);
        ranges.push_back(r);
    }
    // With no codes given, one empty range still carries the motion events.
    if (ranges.empty()) ranges.push_back(XRecordAllocRange());
    ranges[0]->device_events.first = ranges[0]->device_events.last = MotionNotify;
    // The client spec is the window's resource ID, which the server resolves to the client that
    // owns it.
    XRecordClientSpec client = client_window;
    s.context = XRecordCreateContext(s.control, 0, &client, 1, ranges.data(), static_cast<int>(ranges.size()));
    for (XRecordRange* r : ranges) XFree(r);
    // The context is made on the control connection; this sync makes sure the server knows it
    // before the data connection refers to it.
    XSync(s.control, False);
    // The callback receives &s. state_ is a unique_ptr, so this address stays fixed for the life
    // of the object.
    if (s.context == 0 || !XRecordEnableContextAsync(s.data, s.context, &State::take, reinterpret_cast<XPointer>(&s))) {
        if (s.context) XRecordFreeContext(s.control, s.context);
        XCloseDisplay(s.data);
        XCloseDisplay(s.control);
        throw std::runtime_error("the RECORD context could not be started");
    }
    // Nothing that follows may be missed: wait until the server has started reporting.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!s.started && remaining_ms(deadline) > 0) s.read(50);
}

RequestWatch::~RequestWatch() {
    State& s = *state_;
    // The context is disabled through the control connection, since the data connection is the one
    // it is enabled on. Only then are the context freed and both connections closed.
    XRecordDisableContext(s.control, s.context);
    XRecordFreeContext(s.control, s.context);
    XSync(s.control, False);
    XCloseDisplay(s.data);
    XCloseDisplay(s.control);
}

RequestWatch::Place RequestWatch::move_pointer(int x, int y, int timeout_ms) {
    State& s = *state_;
    // The count is taken before the move, so the motion that the move causes is always found after
    // before.
    const Place before = s.items.size();
    xharness::move_pointer(s.control, x, y);
    // The motion is matched on its coordinates, since motion items carry nothing else to match on.
    return s.find(before, timeout_ms, [&](const State::Item& i) { return !i.request && i.x == x && i.y == y; });
}

RequestWatch::Place RequestWatch::wait_for(int request, Place after, int timeout_ms) {
    return state_->find(after, timeout_ms, [&](const State::Item& i) { return i.request && i.code == request; });
}

RequestWatch::Place RequestWatch::seen(int request, Place after) {
    // find with a timeout of 0 never reads, so this one non-blocking read is what takes in newly
    // reported data.
    state_->read(0);
    return state_->find(after, 0, [&](const State::Item& i) { return i.request && i.code == request; });
}

}  // namespace xharness
