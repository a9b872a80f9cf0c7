// The window tree of the display, and the search for a top-level window of any program by class and
// title (FindWindowA): children of the root, and the client windows inside window managers' frames.
#include <X11/Xutil.h>

#include <cstring>

#include "platform/impl.h"
#include "platform/x11_internal.h"

namespace platform::x11 {

using namespace win32;

bool query_tree(Window w, Window* parent, std::vector<Window>* children, Window* root_window) {
    Window root_return = 0, parent_return = 0, *list = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display(), w, &root_return, &parent_return, &list, &n)) return false;
    if (children != nullptr) children->assign(list, list + (list != nullptr ? n : 0));
    if (list != nullptr) XFree(list);
    if (parent != nullptr) *parent = parent_return;
    if (root_window != nullptr) *root_window = root_return;
    return true;
}

std::vector<Window> children_of(Window w) {
    std::vector<Window> out;
    query_tree(w, nullptr, &out);
    return out;
}

namespace {

bool class_matches(Window w, const char* class_name) {
    if (class_name == nullptr) return true;
    XClassHint hint{};
    if (!XGetClassHint(display(), w, &hint)) return false;
    bool match = (hint.res_class != nullptr && std::strcmp(hint.res_class, class_name) == 0) ||
                 (hint.res_name != nullptr && std::strcmp(hint.res_name, class_name) == 0);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    if (hint.res_name != nullptr) XFree(hint.res_name);
    return match;
}

bool window_matches(Window w, const char* class_name, const char* title) {
    if (title != nullptr) {
        std::string net, wm;
        const bool named = (read_net_name(w, &net) && net == title) || (read_wm_name(w, &wm) && wm == title);
        if (!named) return false;
    }
    return class_matches(w, class_name);
}

// The client window (with WM_STATE) inside a window manager's frame, searched breadth first.
Window client_inside(Window frame) {
    std::vector<Window> level = children_of(frame);
    for (int depth_guard = 0; depth_guard < 4 && !level.empty(); ++depth_guard) {
        std::vector<Window> next;
        for (Window w : level) {
            if (has_wm_state(w)) return w;
            std::vector<Window> below = children_of(w);
            next.insert(next.end(), below.begin(), below.end());
        }
        level.swap(next);
    }
    return 0;
}

}  // namespace

}  // namespace platform::x11

namespace platform::impl {

using namespace x11;

// Top-level windows of the display, the top of the stacking order first: children of the root, and the
// client windows inside frames. Windows that vanish while we look are skipped.
HWND FindWindowA(const char* class_name, const char* title) {
    Display* dpy = display();
    if (dpy == nullptr) return 0;
    ErrorTrap trap;
    std::vector<Window> tops = children_of(root());
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window w = *it;
        if (window_matches(w, class_name, title)) return to_hwnd(w);
        if (!has_wm_state(w)) {
            Window client = client_inside(w);
            if (client != 0 && window_matches(client, class_name, title)) return to_hwnd(client);
        }
    }
    return 0;
}

}  // namespace platform::impl
