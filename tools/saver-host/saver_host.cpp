// saver-host: a stand-in for the desktop's screen-saver host. It opens a window with a preview area and
// starts the saver the way the host does (/P <preview area>, /C, /S or /A <its window>), then waits for the
// saver to end and exits with the saver's status. It can also close the preview picture (WM_CLOSE to the
// window that the saver placed in the preview area) or its own window after a while, as the host does when
// the user picks another saver or closes the dialog.
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

extern char** environ;

namespace {

using namespace win32;

constexpr int host_width = 400, host_height = 300;
constexpr int area_left = 100, area_top = 75, area_width = 200, area_height = 150;
constexpr COLORREF host_colour = RGB(0xD4, 0xD0, 0xC8);
constexpr COLORREF area_colour = RGB(0x80, 0x80, 0x80);
constexpr UINT poll_ms = 50;
constexpr std::uintptr_t poll_timer = 1;

struct Options {
    std::string saver;
    std::string mode = "/P";
    std::optional<double> close_preview_after;
    std::optional<double> close_after;
    bool print_ids = false;
};

struct Host {
    Options options;
    HWND window = 0;
    HWND area = 0;
    pid_t saver = -1;
    int saver_status = 0;
    std::chrono::steady_clock::time_point started;
    bool preview_closed = false;
    bool window_closed = false;
} host;

// SIGUSR1 closes the preview and SIGUSR2 the host's window at once, for tests that pick the moment.
volatile sig_atomic_t close_preview_now = 0;
volatile sig_atomic_t close_window_now = 0;
void on_signal(int sig) { (sig == SIGUSR1 ? close_preview_now : close_window_now) = 1; }

void usage(std::FILE* out) {
    std::fputs(
        "usage: saver-host [--saver PATH] [--preview | --settings | --fullscreen | --password]\n"
        "                  [--close-preview-after SECONDS] [--close-after SECONDS] [--print-ids]\n"
        "  --preview      run the saver with /P <preview area> (the default)\n"
        "  --settings     run the saver with /C\n"
        "  --fullscreen   run the saver with /S\n"
        "  --password     run the saver with /A <this host's window>\n"
        "  --close-preview-after S   send WM_CLOSE to the picture in the preview area after S seconds\n"
        "  --close-after S           destroy the host's window after S seconds\n"
        "  --print-ids    print the host's window ids and the saver's process id\n"
        "SIGUSR1 closes the preview at once, SIGUSR2 the host's window.\n"
        "The host exits when the saver does, with the saver's exit status.\n",
        out);
}

std::string program_folder() {
    char path[4096];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string text(path, n);
    const std::size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

std::optional<double> seconds(const char* text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(value >= 0) || value > 86400) return std::nullopt;
    return value;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--saver") {
            const char* v = value();
            if (!v) return false;
            options.saver = v;
        } else if (arg == "--preview") {
            options.mode = "/P";
        } else if (arg == "--settings") {
            options.mode = "/C";
        } else if (arg == "--fullscreen") {
            options.mode = "/S";
        } else if (arg == "--password") {
            options.mode = "/A";
        } else if (arg == "--close-preview-after" || arg == "--close-after") {
            const char* v = value();
            const std::optional<double> s = v ? seconds(v) : std::nullopt;
            if (!s) return false;
            (arg == "--close-after" ? options.close_after : options.close_preview_after) = s;
        } else if (arg == "--print-ids") {
            options.print_ids = true;
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        } else {
            return false;
        }
    }
    if (options.saver.empty()) options.saver = program_folder() + "/orvelanto";
    return true;
}

// The windows inside the preview area: the saver's picture once it has placed it there.
std::vector<HWND> windows_in_area() {
    std::vector<HWND> found;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, static_cast<Window>(static_cast<std::uint32_t>(host.area)), &root, &parent, &children,
                   &count) != 0) {
        for (unsigned i = 0; i < count; ++i) found.push_back(static_cast<HWND>(children[i]));
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

bool start_saver() {
    std::vector<std::string> args = {host.options.saver, host.options.mode};
    if (host.options.mode == "/P") args.push_back(std::to_string(static_cast<std::uint32_t>(host.area)));
    if (host.options.mode == "/A") args.push_back(std::to_string(static_cast<std::uint32_t>(host.window)));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int error = posix_spawn(&host.saver, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        std::fprintf(stderr, "saver-host: cannot start %s: %s\n", argv[0], std::strerror(error));
        return false;
    }
    return true;
}

void print_ids() {
    if (!host.options.print_ids) return;
    std::printf("host_window=%u\npreview_area=%u\nsaver_pid=%d\n", static_cast<std::uint32_t>(host.window),
                static_cast<std::uint32_t>(host.area), static_cast<int>(host.saver));
    std::fflush(stdout);
}

void close_own_window() {
    if (host.window_closed) return;
    host.window_closed = true;
    // The preview area, and with it whatever the saver placed there, goes with the window.
    DestroyWindow(host.window);
    if (host.options.print_ids) {
        std::printf("host_closed\n");
        std::fflush(stdout);
    }
}

// Runs every poll: the saver's end, and the timed actions.
void on_poll(HWND, UINT, std::uintptr_t, DWORD) {
    int status = 0;
    const pid_t done = waitpid(host.saver, &status, WNOHANG);
    if (done == host.saver) {
        host.saver_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        PostQuitMessage(host.saver_status);
        return;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - host.started).count();
    const bool preview_due = close_preview_now != 0 ||
                             (host.options.close_preview_after && elapsed >= *host.options.close_preview_after);
    if (preview_due && !host.preview_closed) {
        host.preview_closed = true;
        const std::vector<HWND> pictures = windows_in_area();
        for (HWND picture : pictures) PostMessageA(picture, WM_CLOSE, 0, 0);
        if (host.options.print_ids) {
            std::printf("preview_closed=%zu\n", pictures.size());
            std::fflush(stdout);
        }
    }
    if (close_window_now != 0 || (host.options.close_after && elapsed >= *host.options.close_after)) close_own_window();
}

LRESULT host_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        RECT r;
        GetClientRect(window, &r);
        FillRectColor(GetDC(window), &r, window == host.area ? area_colour : host_colour);
        return 0;
    }
    if (message == WM_CLOSE && window == host.window) {
        close_own_window();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    if (!parse(argc, argv, host.options)) {
        usage(stderr);
        return 64;
    }
    host.window = CreateWindowExA(0, "Screen saver host", WS_CAPTION | WS_SYSMENU, 0, 0, host_width, host_height, 0,
                                  host_proc);
    if (host.window == 0) {
        std::fputs("saver-host: cannot open a window (is DISPLAY set?)\n", stderr);
        return 1;
    }
    host.area = CreateWindowExA(0, "", WS_CHILD | WS_VISIBLE, area_left, area_top, area_width, area_height, host.window,
                                host_proc);
    ShowWindow(host.window, SW_SHOW);
    // A timer that does not depend on the host's window, which may be closed before the saver ends.
    const HWND timers = CreateWindowExA(0, "saver-host timers", WS_POPUP, 0, 0, 1, 1, 0, nullptr);
    // A round trip, so that both windows exist on the server before the saver looks for them.
    if (host.area == 0 || timers == 0 || IsWindow(host.area) == FALSE) {
        std::fputs("saver-host: cannot make the preview area\n", stderr);
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
    if (!start_saver()) return 1;
    host.started = std::chrono::steady_clock::now();
    print_ids();
    SetTimer(timers, poll_timer, poll_ms, on_poll);

    MSG msg;
    while (GetMessageA(&msg, 0, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (host.options.print_ids) {
        std::printf("saver_exit=%d\n", host.saver_status);
        std::fflush(stdout);
    }
    return host.saver_status;
}
