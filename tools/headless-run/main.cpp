// headless-run [--seconds N] [--screenshot PATH] [--size WxH] -- <command...>
//
// Runs the command inside a private Xvfb (1920x1080 unless --size says otherwise), lets it run for N
// seconds (4 by default), saves the whole screen as a PNG if asked, then presses F10 and gives the
// command 3 seconds to end before killing it. Exit status 0 when the screenshot (if asked) was saved and
// the command ended on F10 with status 0.
#include "tools/xharness/xharness.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Used for both waits: the wait for the command to end after F10, and the wait for it to be reaped
// after SIGKILL. The message prints it in whole seconds.
constexpr int kExitTimeoutMs = 3000;

// Prints the reason and the usage line to stderr and ends the process with status 2. -h and --help
// also end here.
[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "headless-run: %s\n"
                 "usage: headless-run [--seconds N] [--screenshot PATH] [--size WxH] -- <command...>\n",
                 why);
    std::exit(2);
}

std::optional<double> parse_seconds(const std::string& text) {
    try {
        std::size_t used = 0;
        double v = std::stod(text, &used);
        // The whole text must be used, and the value must lie within 0 to 86400 (24 hours). The
        // negated test also turns NaN away. "2s" stops after 1 character and is refused.
        if (used != text.size() || !(v >= 0 && v <= 24 * 3600)) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool parse_size(const std::string& text, int* width, int* height) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    // Exactly three conversions must succeed, because a fourth means there is text after the
    // height. So "800x600" passes and "800x600px" is refused.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) return false;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
    *width = w;
    *height = h;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 4;
    std::string screenshot;
    int width = 1920, height = 1080;
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it. When no argument is
        // left, it ends through usage.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage((arg + " needs a value").c_str());
            return argv[++i];
        };
        if (arg == "--") {
            // Everything after "--" is the command, even words that look like options.
            command.assign(argv + i + 1, argv + argc);
            break;
        } else if (arg == "--seconds") {
            auto v = parse_seconds(value());
            if (!v) usage("--seconds takes a number of seconds");
            seconds = *v;
        } else if (arg == "--screenshot") {
            screenshot = value();
        } else if (arg == "--size") {
            if (!parse_size(value(), &width, &height)) usage("--size takes WIDTHxHEIGHT");
        } else if (arg == "-h" || arg == "--help") {
            usage("runs a command in a private X server");
        } else {
            usage(("unknown option " + arg).c_str());
        }
    }
    if (command.empty()) usage("no command given after --");

    try {
        xharness::Xvfb server(width, height);
        server.make_default();
        xharness::Child child(command, {}, /*capture_output=*/false);

        auto start = std::chrono::steady_clock::now();
        // Waits for the command to stop running, up to the given seconds. A limit of at most 86400
        // seconds keeps the milliseconds within an int.
        bool ended_early = xharness::wait_until([&] { return !child.running(); }, static_cast<int>(seconds * 1000), 50);
        double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        int status = 0;
        bool ok = true;
        Display* display = server.display();
        // The screen is grabbed before F10, so it shows the command while it runs. A failed save
        // only clears ok, and the command is still stopped below.
        if (!screenshot.empty()) {
            xharness::Image image = xharness::grab(display, DefaultRootWindow(display), 0, 0, width, height);
            if (xharness::save_png(image, screenshot)) {
                std::printf("headless-run: screenshot (%dx%d, after %.1f s) saved to %s\n", width, height, ran,
                            screenshot.c_str());
            } else {
                std::fprintf(stderr, "headless-run: could not save the screenshot to %s\n", screenshot.c_str());
                ok = false;
            }
        }

        if (ended_early) {
            child.wait_exit(0, &status);
            std::fprintf(stderr, "headless-run: the command ended by itself after %.1f s with status %d\n", ran,
                         status);
            // A non-zero status from the command comes first. Otherwise the result is 1 if a
            // screenshot was asked for and not saved.
            return status != 0 ? status : (ok ? 0 : 1);
        }

        xharness::key_tap(display, XK_F10);
        if (!child.wait_exit(kExitTimeoutMs, &status)) {
            std::fprintf(stderr, "headless-run: the command did not end within %d s of F10; killed\n",
                         kExitTimeoutMs / 1000);
            // The command is killed and then reaped, and the run fails whatever happened to the
            // screenshot.
            child.kill(SIGKILL);
            child.wait_exit(kExitTimeoutMs);
            return 1;
        }
        if (status != 0) {
            std::fprintf(stderr, "headless-run: the command ended on F10 with status %d\n", status);
            // The command's own status is passed on as this tool's status.
            return status;
        }
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "headless-run: %s\n", e.what());
        return 1;
    }
}
