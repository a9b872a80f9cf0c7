/*
 * Finds where a window stands in the root window's stacking order. It climbs XQueryTree parents up
 * to the root's child that contains the window, then looks for that child in the root's child
 * list, which XQueryTree returns bottom first.
 */
#include "tests/support/stacking.h"

#include <X11/Xlib.h>

namespace orv_test {

Window root_child_of(Display* display, Window window) {
    // The climb is bounded to 16 levels; a deeper tree, a failed query or a start of 0 all give 0.
    for (int guard = 0; guard < 16 && window != 0; ++guard) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (XQueryTree(display, window, &root, &parent, &kids, &n) == 0) return 0;
        if (kids != nullptr) XFree(kids);
        // The loop stops at the window whose parent is the root, which is the window itself or a
        // frame around it.
        if (parent == root) return window;
        window = parent;
    }
    return 0;
}

int stacking_index(Display* display, Window window) {
    const Window child = root_child_of(display, window);
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (child == 0 || XQueryTree(display, DefaultRootWindow(display), &root, &parent, &kids, &n) == 0) return -1;
    int index = -1;
    for (unsigned i = 0; i < n; ++i) {
        if (kids[i] == child) index = static_cast<int>(i);
    }
    if (kids != nullptr) XFree(kids);
    return index;
}

bool above(Display* display, Window upper, Window lower) {
    const int a = stacking_index(display, upper), b = stacking_index(display, lower);
    // A missing window has index -1, which makes the answer false.
    return a >= 0 && b >= 0 && a > b;
}

}  // namespace orv_test
