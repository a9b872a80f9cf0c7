/*
 * Locates and inspects windows through Xlib from a separate connection. top_level_windows lists
 * the root's children and, for each child without WM_STATE, adds the first client that
 * find_client's breadth-first search finds below it. find_window_by_title walks that list and
 * compares window_title for each window. window_title prefers _NET_WM_NAME in UTF-8 and falls back
 * to WM_NAME, converting it when its encoding is neither STRING nor UTF-8.
 */
#include "tools/xharness/windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <utility>

#include "tools/xharness/error_trap.h"

namespace xharness {

using detail::ErrorTrap;

namespace {

bool has_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for zero bytes, so only the type comes back. A type of None means the window lacks the
    // property.
    int r = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                               &data);
    if (data) XFree(data);
    return r == Success && type != None;
}

// The first window with WM_STATE below window, breadth first (as window managers nest frames).
Window find_client(Display* display, Window window, Atom wm_state) {
    std::vector<Window> level{window};
    // Searches at most 8 levels below the frame. Each level holds all windows at that depth, so
    // the shallowest client wins.
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window w : level) {
            Window root_return, parent_return, *children = nullptr;
            unsigned count = 0;
            // A window destroyed meanwhile makes XQueryTree fail, and it is skipped.
            if (!XQueryTree(display, w, &root_return, &parent_return, &children, &count)) continue;
            for (unsigned i = 0; i < count; ++i) {
                if (has_property(display, children[i], wm_state)) {
                    Window found = children[i];
                    // The child list is freed before the early return, since it is not needed once
                    // a client is found.
                    XFree(children);
                    return found;
                }
                next.push_back(children[i]);
            }
            if (children) XFree(children);
        }
        level = std::move(next);
    }
    return 0;
}

}  // namespace

std::vector<Window> top_level_windows(Display* display) {
    std::vector<Window> result;
    ErrorTrap trap(display);
    Window root = DefaultRootWindow(display), root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    // XQueryTree lists children from bottom to top in stacking order, and result keeps that order.
    if (!XQueryTree(display, root, &root_return, &parent_return, &children, &count)) return result;
    Atom wm_state = XInternAtom(display, "WM_STATE", False);
    for (unsigned i = 0; i < count; ++i) {
        result.push_back(children[i]);
        if (!has_property(display, children[i], wm_state)) {
            // Example: a frame F holding client C adds F and then C, while a root child that has
            // WM_STATE itself is added alone.
            if (Window client = find_client(display, children[i], wm_state)) result.push_back(client);
        }
    }
    if (children) XFree(children);
    return result;
}

std::string window_title(Display* display, Window window) {
    ErrorTrap trap(display);
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length 4096 counts 32-bit units, so titles of up to 16384 bytes are read. When the
    // property has a type other than UTF8_STRING, the server returns that type and no value, so
    // the check below fails and the fallback is used.
    if (XGetWindowProperty(display, window, net_wm_name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == utf8 && format == 8) {
        std::string title(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    if (data) XFree(data);

    XTextProperty text{};
    // With no WM_NAME either, the title is "".
    if (!XGetWMName(display, window, &text) || !text.value) return "";
    std::string title;
    if (text.encoding == XA_STRING || text.encoding == utf8) {
        // Bytes in STRING or UTF8_STRING encoding are copied as they are, with nitems bytes.
        title.assign(reinterpret_cast<char*>(text.value), text.nitems);
    } else {
        char** list = nullptr;
        int n = 0;
        // Other encodings go through Xlib's converter. A positive result counts characters that
        // could not be converted and is still accepted. Only the first item of the list is kept.
        if (Xutf8TextPropertyToTextList(display, &text, &list, &n) >= Success && list && n > 0) title = list[0];
        if (list) XFreeStringList(list);
    }
    XFree(text.value);
    return title;
}

Window find_window_by_title(Display* display, const std::string& title) {
    for (Window w : top_level_windows(display)) {
        // The first match in the order of top_level_windows wins, so a frame with the same title
        // comes before its client.
        if (window_title(display, w) == title) return w;
    }
    return 0;
}

bool is_viewable(Display* display, Window window) {
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    // IsViewable requires the window and all of its ancestors to be mapped.
    return !trap.failed() && attributes.map_state == IsViewable;
}

}  // namespace xharness
