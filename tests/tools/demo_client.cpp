// A tiny X client for the harness's own tests: a window of one colour over the whole screen that ends
// with status 0 on F10, unless told to ignore it.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    unsigned long colour = 0xCC2211;
    bool ignore_f10 = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore-f10") == 0) ignore_f10 = true;
        else colour = std::strtoul(argv[i], nullptr, 16);
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "demo_client: no display\n");
        return 4;
    }
    int screen = DefaultScreen(d);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = colour;
    a.event_mask = KeyPressMask | StructureNotifyMask;
    Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen), 0,
                             CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XStoreName(d, w, "demo client");
    XMapRaised(d, w);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify) XSetInputFocus(d, w, RevertToParent, CurrentTime);
        if (e.type == KeyPress && XLookupKeysym(&e.xkey, 0) == XK_F10 && !ignore_f10) break;
    }
    XCloseDisplay(d);
    std::printf("demo_client: F10\n");
    return 0;
}
