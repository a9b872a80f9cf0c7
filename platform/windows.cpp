// The records this process keeps of its own windows, and the window longs read and written there.
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "platform/core.h"
#include "platform/impl.h"

namespace platform {

using namespace win32;

namespace {

using Records = Core::Records;

Records& records() { return core().records; }

}  // namespace

// Looks up the record of a window this process made; any other handle, 0 and host windows
// included, gives null.
WindowData* own(HWND hwnd) {
    Records& r = records();
    auto it = r.windows.find(hwnd);
    return it != r.windows.end() ? it->second.get() : nullptr;
}

bool is_own_window(HWND hwnd) { return own(hwnd) != nullptr; }

const std::vector<HWND>& own_windows() { return records().order; }

// A record already kept under hwnd is replaced and its old WindowData freed. The handle is also
// taken out of order and appended again, so order holds each handle once, in the order the records
// were added.
WindowData& add_own(HWND hwnd) {
    Records& r = records();
    auto data = std::make_unique<WindowData>();
    data->hwnd = hwnd;
    WindowData& w = *data;
    r.windows[hwnd] = std::move(data);
    r.order.erase(std::remove(r.order.begin(), r.order.end(), hwnd), r.order.end());
    r.order.push_back(hwnd);
    return w;
}

void erase_own(HWND hwnd) {
    Records& r = records();
    r.windows.erase(hwnd);
    r.order.erase(std::remove(r.order.begin(), r.order.end(), hwnd), r.order.end());
}

// Climbs parent links through the records to the one whose parent is 0. The result is 0 when the
// chain reaches a window not recorded here, or runs past 256 links, as a cycle would.
HWND own_top_level(HWND hwnd) {
    for (int depth_guard = 0; depth_guard < 256; ++depth_guard) {
        WindowData* w = own(hwnd);
        if (w == nullptr) return 0;
        if (w->parent == 0) return hwnd;
        hwnd = w->parent;
    }
    return 0;
}

// Breadth-first: each round takes, in creation order, the unseen windows whose parent is in the
// frontier, so children come before grandchildren. hwnd itself is never in the result.
std::vector<HWND> own_descendants(HWND hwnd) {
    std::vector<HWND> out;
    std::unordered_set<HWND> seen{hwnd};
    std::vector<HWND> frontier{hwnd};
    while (!frontier.empty()) {
        std::vector<HWND> next;
        for (HWND h : records().order) {
            WindowData* w = own(h);
            if (w != nullptr && seen.count(h) == 0 &&
                std::find(frontier.begin(), frontier.end(), w->parent) != frontier.end()) {
                seen.insert(h);
                out.push_back(h);
                next.push_back(h);
            }
        }
        frontier.swap(next);
    }
    return out;
}

// A recorded window shows only when it and every recorded ancestor are visible; a chain longer
// than 256 links counts as hidden.
bool showing(HWND hwnd) {
    for (int depth_guard = 0; depth_guard < 256; ++depth_guard) {
        WindowData* w = own(hwnd);
        if (w == nullptr) return true;  // the chain left our windows: a host window, shown as far as we know
        if (!w->visible) return false;
        if (w->parent == 0) return true;
        hwnd = w->parent;
    }
    return false;
}

}  // namespace platform

namespace platform::impl {

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    WindowData* w = own(hwnd);
    if (w == nullptr) return 0;
    LONG old = 0;
    switch (index) {
        case GWL_WNDPROC:
            // A value that resolve_proc cannot turn into a procedure is refused with 0, and the
            // window keeps its procedure.
            if (resolve_proc(value) == nullptr) return 0;
            old = w->proc;
            w->proc = value;
            return old;
        case GWL_STYLE:
            // WS_VISIBLE lives in visible, not in style. It is reported as part of the old style
            // but stripped from the stored one, so this call never shows or hides a window.
            old = static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0));
            w->style = static_cast<DWORD>(value) & ~WS_VISIBLE;
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->exstyle);
            w->exstyle = static_cast<DWORD>(value);
            // Only top-level windows have their window-manager state applied.
            if (w->parent == 0) x11::apply_wm_state(*w);
            return old;
        default: return 0;
    }
}

LONG GetWindowLongA(HWND hwnd, int index) {
    WindowData* w = own(hwnd);
    if (w == nullptr) return 0;
    switch (index) {
        case GWL_WNDPROC: return w->proc;
        case GWL_STYLE: return static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0));
        case GWL_EXSTYLE: return static_cast<LONG>(w->exstyle);
        default: return 0;
    }
}

}  // namespace platform::impl
