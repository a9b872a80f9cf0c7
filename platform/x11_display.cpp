// The display connection from init to terminate, the X error trap, atoms, screen metrics and the end of the
// process.
#include <X11/XKBlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/display.h"
#include "platform/impl.h"
#include "platform/printable.h"
#include "platform/removed_at_end.h"
#include "platform/x11_internal.h"

namespace platform::x11 {

int trap_handler(Display*, XErrorEvent* ev);

State& state() {
    static State* const s = new State;
    return *s;
}

namespace {

// A lost server is not something the program can go on from: say so once and leave, taking away what the
// process made for a while (the panorama's file during start-up). No exit handlers run, since they could
// only talk to the dead connection.
int io_error_handler(Display* dpy) {
    remove_at_end_now();
    const char* name = dpy != nullptr ? DisplayString(dpy) : "";
    std::fprintf(stderr, "%s: lost the connection to the X display %s\n", program_invocation_short_name,
                 printable(name != nullptr ? name : "").c_str());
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

// Every atom of the table in one round trip.
void intern_atoms(State& s) {
    const char* names[] = {
#define ORV_X11_ATOM_NAME(member, name) name,
        ORV_X11_ATOMS(ORV_X11_ATOM_NAME)
#undef ORV_X11_ATOM_NAME
    };
    constexpr int count = static_cast<int>(sizeof names / sizeof names[0]);
    Atom values[count] = {};
    XInternAtoms(s.dpy, const_cast<char**>(names), count, False, values);
    int i = 0;
#define ORV_X11_ATOM_SET(member, name) s.atoms.member = values[i++];
    ORV_X11_ATOMS(ORV_X11_ATOM_SET)
#undef ORV_X11_ATOM_SET
}

// The start: the display named by $DISPLAY, its screen, and what every later call relies on.
void init(State& s) {
    s.tried = true;
    const char* name = std::getenv("DISPLAY");
    s.named = name != nullptr;
    s.name = name != nullptr ? name : "";
    if (name == nullptr || *name == '\0') return;
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return;
    s.previous_error_handler = XSetErrorHandler(trap_handler);
    s.previous_io_error_handler = XSetIOErrorHandler(io_error_handler);
    s.dpy = dpy;
    s.screen = DefaultScreen(dpy);
    s.root = RootWindow(dpy, s.screen);
    s.visual = DefaultVisual(dpy, s.screen);
    s.depth = DefaultDepth(dpy, s.screen);
    s.dpi = read_dpi(dpy);
    intern_atoms(s);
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

void terminate() {
    State& s = state();
    if (s.dpy != nullptr) {
        // Our windows first: their procedures hear WM_DESTROY, and their GCs, Xft drawables and GL state
        // go with them.
        const std::vector<win32::HWND> windows = own_windows();
        for (win32::HWND h : windows) {
            if (own(h) != nullptr) destroy_own(h, false);
        }
        release_gl();
        release_fonts();
        close_input_method();
        XSetErrorHandler(s.previous_error_handler);
        XSetIOErrorHandler(s.previous_io_error_handler);
        XCloseDisplay(s.dpy);
    }
    const Handles handles = s.handles;
    s = State{};
    s.handles = handles;
}

void select_root_events() {
    State& s = state();
    if (s.dpy == nullptr) return;
    const long wanted = (s.wm.followed ? PropertyChangeMask : NoEventMask) |
                        (s.topmost.selected ? SubstructureNotifyMask : NoEventMask);
    XSelectInput(s.dpy, s.root, wanted);
}

namespace {

// An error no trap expected is a fault: one line on stderr says what failed, so that it is never invisible;
// the same error of the same request says nothing new and is not repeated. (Xlib forbids requests here, so
// an extension's request goes by its numbers.)
void report_unexpected(Display* dpy, const XErrorEvent& ev) {
    State& s = state();
    const auto kind = std::make_tuple(ev.error_code, ev.request_code, ev.minor_code);
    if (std::find(s.reported_errors.begin(), s.reported_errors.end(), kind) != s.reported_errors.end()) return;
    s.reported_errors.push_back(kind);
    char error[256] = {};
    XGetErrorText(dpy, ev.error_code, error, sizeof error);
    char number[16] = {};
    std::snprintf(number, sizeof number, "%d", ev.request_code);
    char request[128] = {};
    if (ev.request_code < 128) XGetErrorDatabaseText(dpy, "XRequest", number, "", request, sizeof request);
    std::fprintf(stderr, "%s: X error %s in request %s%s%d.%d%s on resource 0x%lx\n", program_invocation_short_name,
                 error, request, request[0] != '\0' ? " (" : "", ev.request_code, ev.minor_code,
                 request[0] != '\0' ? ")" : "", ev.resourceid);
    std::fflush(stderr);
}

// Once a response to a later request has been read, every error of an ended trap's requests has been too.
void forget_answered_traps(Display* dpy) {
    const unsigned long read = LastKnownRequestProcessed(dpy);
    std::erase_if(state().ended_traps, [&](const auto& range) { return read >= range.second; });
}

}  // namespace

int trap_handler(Display* dpy, XErrorEvent* ev) {
    State& s = state();
    const unsigned long serial = ev->serial;
    for (const auto& [first, end] : s.ended_traps) {
        if (serial >= first && serial < end) return 0;
    }
    // The innermost trap that was already there when the request was made.
    for (ErrorTrap* trap = s.innermost_trap; trap != nullptr; trap = trap->outer_) {
        if (serial < trap->first_) continue;
        if (trap->code_ == 0) trap->code_ = ev->error_code;
        return 0;
    }
    report_unexpected(dpy, *ev);
    return 0;
}

Display* display() {
    State& s = state();
    if (!s.tried) init(s);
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

ErrorTrap::ErrorTrap() : outer_(state().innermost_trap) {
    if (Display* dpy = display()) {
        forget_answered_traps(dpy);
        first_ = XNextRequest(dpy);
    }
    state().innermost_trap = this;
}

ErrorTrap::~ErrorTrap() {
    State& s = state();
    s.innermost_trap = outer_;
    if (s.dpy == nullptr) return;
    // Requests still unanswered may fail later: their errors are this trap's and say nothing then. (As in
    // failed(): once the last request made inside has been answered, all before it have been.)
    const unsigned long end = XNextRequest(s.dpy);
    if (end > first_ && LastKnownRequestProcessed(s.dpy) < end - 1) s.ended_traps.emplace_back(first_, end);
}

bool ErrorTrap::failed() {
    Display* dpy = display();
    if (dpy != nullptr && code_ == 0) {
        // A reply (or an error) of the last request made means the server has answered all before it.
        const unsigned long last = XNextRequest(dpy) - 1;
        if (last >= first_ && LastKnownRequestProcessed(dpy) < last) XSync(dpy, False);
    }
    return code_ != 0;
}

}  // namespace platform::x11

namespace platform {

std::string display_problem() {
    if (x11::display() != nullptr) return {};
    const x11::State& s = x11::state();
    std::string problem = "cannot open display \"" + s.name + "\"";
    if (!s.named) problem += " (DISPLAY is not set)";
    else if (s.name.empty()) problem += " (DISPLAY is empty)";
    return problem;
}

void terminate() {
    x11::terminate();
    reset_core();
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
