// The display connection, the X error trap, atoms, screen metrics and the end of the process.
#include <X11/XKBlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "platform/impl.h"
#include "platform/display.h"
#include "platform/x11_internal.h"

namespace platform::x11 {

int trap_handler(Display*, XErrorEvent* ev);

namespace {

struct DisplayState {
    bool tried = false;
    bool named = false;       // $DISPLAY was set (perhaps empty)
    std::string name;         // the display asked for
    Display* dpy = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    int dpi = 96;
    bool xfixes = false;
    std::unordered_map<std::string, Atom> atoms;
};

DisplayState& state() {
    static DisplayState s;
    return s;
}

ErrorTrap* innermost_trap = nullptr;

// A lost server is not something the program can go on from: say so once and leave. No exit handlers
// run, since they could only talk to the dead connection.
int io_error_handler(Display* dpy) {
    const char* name = dpy != nullptr ? DisplayString(dpy) : "";
    std::fprintf(stderr, "%s: lost the connection to the X display %s\n", program_invocation_short_name,
                 name != nullptr ? name : "");
    std::fflush(stderr);
    _exit(1);
}

int read_dpi(Display* dpy) {
    const char* resources = XResourceManagerString(dpy);
    if (resources == nullptr) return 96;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (db == nullptr) return 96;
    int result = 96;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        std::string text(value.addr, value.size > 0 ? value.size - 1 : 0);
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        if (end != text.c_str() && std::isfinite(v) && v >= 1.0 && v <= 10000.0)
            result = static_cast<int>(std::lround(v));
    }
    XrmDestroyDatabase(db);
    return result;
}

void open_display(DisplayState& s) {
    s.tried = true;
    const char* name = std::getenv("DISPLAY");
    s.named = name != nullptr;
    s.name = name != nullptr ? name : "";
    if (name == nullptr || *name == '\0') return;
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return;
    XSetErrorHandler(trap_handler);
    XSetIOErrorHandler(io_error_handler);
    s.dpy = dpy;
    s.screen = DefaultScreen(dpy);
    s.root = RootWindow(dpy, s.screen);
    s.visual = DefaultVisual(dpy, s.screen);
    s.depth = DefaultDepth(dpy, s.screen);
    s.dpi = read_dpi(dpy);
    int event_base = 0, error_base = 0;
    if (XFixesQueryExtension(dpy, &event_base, &error_base)) {
        int major = 4, minor = 0;
        s.xfixes = XFixesQueryVersion(dpy, &major, &minor) && major >= 4;
    }
    // Held keys repeat as presses only, as Win32 reports them (WM_KEYDOWN again, no WM_KEYUP between).
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy, True, &supported);
}

}  // namespace

int trap_handler(Display*, XErrorEvent* ev) {
    if (innermost_trap != nullptr && innermost_trap->code_ == 0) innermost_trap->code_ = ev->error_code;
    return 0;
}

Display* display() {
    DisplayState& s = state();
    if (!s.tried) open_display(s);
    return s.dpy;
}
int screen() { return display() != nullptr ? state().screen : 0; }
Window root() { return display() != nullptr ? state().root : 0; }
Visual* visual() { return display() != nullptr ? state().visual : nullptr; }
int depth() { return display() != nullptr ? state().depth : 0; }
int dpi() {
    display();
    return state().dpi;
}
bool has_xfixes() { return display() != nullptr && state().xfixes; }

ErrorTrap::ErrorTrap() : outer_(innermost_trap) {
    // Errors of requests made before the trap belong to the code before it.
    if (Display* dpy = display()) XSync(dpy, False);
    innermost_trap = this;
}

ErrorTrap::~ErrorTrap() {
    if (Display* dpy = display()) XSync(dpy, False);
    innermost_trap = outer_;
}

bool ErrorTrap::failed() {
    if (Display* dpy = display()) XSync(dpy, False);
    return code_ != 0;
}

Atom atom(const char* name) {
    DisplayState& s = state();
    if (display() == nullptr) return None;
    auto it = s.atoms.find(name);
    if (it != s.atoms.end()) return it->second;
    Atom a = XInternAtom(s.dpy, name, False);
    s.atoms.emplace(name, a);
    return a;
}

namespace {

using namespace win32;

}  // namespace

}  // namespace platform::x11

namespace platform {

std::string display_problem() {
    if (x11::display() != nullptr) return {};
    const x11::DisplayState& s = x11::state();
    std::string problem = "cannot open display \"" + s.name + "\"";
    if (!s.named) problem += " (DISPLAY is not set)";
    else if (s.name.empty()) problem += " (DISPLAY is empty)";
    return problem;
}

}  // namespace platform

namespace platform::impl {

using namespace x11;

int GetSystemMetrics(int index) {
    Display* dpy = display();
    if (dpy == nullptr) return 0;
    switch (index) {
        case SM_CXSCREEN: return DisplayWidth(dpy, screen());
        case SM_CYSCREEN: return DisplayHeight(dpy, screen());
        default: return 0;
    }
}

// The logical DPI has a value even with no display (96), so twips-per-pixel arithmetic never divides by 0.
int GetDeviceCaps(HDC, int index) {
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY: return dpi();
        default: return 0;
    }
}

void ExitProcess(UINT code) {
    if (Display* dpy = state().dpy) XSync(dpy, False);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(static_cast<int>(code));
}

}  // namespace platform::impl
