// A second process for the platform tests: it uses only the platform layer, as another program on the
// same display would. Each command prints one line when its part is done.
//
//   hidden <title>          make a hidden titled window, print "ready <hwnd>", run until it is closed
//   find <title>            print "found <hwnd>" (0 when there is none)
//   send <hwnd> <msg>       SendMessageA(hwnd, msg) to a window of another process, print "sent"
//   post <hwnd> <msg>       PostMessageA, print "posted <result>"
//   host <width> <height>   make a shown window with that client size, print "host <hwnd>", run until closed
//   focus                   make a shown window, take the input focus, print "focused <hwnd>", run
//   msgbox <caption> <text> [stop]   MessageBoxA; print "msgbox <result>" when it returns
//   nodisplay               make calls that need a display, print their results
//   loop                    make a shown window and run the message loop (ends with the X server)
//   dpi                     print "dpi <LOGPIXELSX> <LOGPIXELSY>"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/win32.h"
#include "tests/support/pump.h"

using namespace win32;

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

LRESULT top_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int run_loop() {
    MSG msg;
    while (GetMessageA(&msg, 0, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

HWND parse_hwnd(const char* text) { return static_cast<HWND>(std::strtoll(text, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string cmd = argv[1];
    if (cmd == "hidden" && argc >= 3) {
        HWND hwnd = CreateWindowExA(0, argv[2], WS_CAPTION | WS_SYSMENU, 10, 10, 200, 100, 0, top_proc);
        if (hwnd == 0) return 1;
        say("ready " + std::to_string(hwnd));
        return run_loop();
    }
    if (cmd == "find" && argc >= 3) {
        say("found " + std::to_string(FindWindowA(nullptr, argv[2])));
        return 0;
    }
    if (cmd == "send" && argc >= 4) {
        SendMessageA(parse_hwnd(argv[2]), static_cast<UINT>(std::strtoul(argv[3], nullptr, 0)), 0, 0);
        ExitProcess(0);  // flushes the connection, so the message has left
    }
    if (cmd == "post" && argc >= 4) {
        BOOL ok = PostMessageA(parse_hwnd(argv[2]), static_cast<UINT>(std::strtoul(argv[3], nullptr, 0)), 7, 9);
        say("posted " + std::to_string(ok));
        ExitProcess(0);
    }
    if (cmd == "host" && argc >= 4) {
        HWND hwnd = CreateWindowExA(0, "platform-peer host", WS_POPUP, 50, 50, std::atoi(argv[2]), std::atoi(argv[3]),
                                    0, top_proc);
        if (hwnd == 0) return 1;
        ShowWindow(hwnd, SW_SHOW);
        say("host " + std::to_string(hwnd));
        return run_loop();
    }
    if (cmd == "focus") {
        HWND hwnd = CreateWindowExA(0, "platform-peer focus", WS_POPUP, 600, 400, 100, 100, 0, top_proc);
        if (hwnd == 0) return 1;
        ShowWindow(hwnd, SW_SHOW);
        if (!orv_test::pump_until([&] {
                SetFocus(hwnd);
                return GetActiveWindow() == hwnd;
            })) {
            return 1;
        }
        say("focused " + std::to_string(hwnd));
        return run_loop();
    }
    if (cmd == "msgbox" && argc >= 4) {
        const bool stop = argc >= 5 && std::strcmp(argv[4], "stop") == 0;
        int result = MessageBoxA(0, argv[3], argv[2], stop ? MB_ICONSTOP : MB_OK);
        say("msgbox " + std::to_string(result));
        return 0;
    }
    if (cmd == "nodisplay") {
        HWND hwnd = CreateWindowExA(0, "x", WS_POPUP, 0, 0, 10, 10, 0, nullptr);
        POINT pt;
        RECT rc;
        MSG msg;
        PostQuitMessage(3);
        BOOL got = GetMessageA(&msg, 0, 0, 0);
        std::printf("create %d find %d iswindow %d cursor %d client %d metrics %d dpi %d box %d quit %d/%d/%d\n", hwnd,
                    FindWindowA(nullptr, "x"), IsWindow(12345), GetCursorPos(&pt), GetClientRect(12345, &rc),
                    GetSystemMetrics(SM_CXSCREEN), GetDeviceCaps(0, LOGPIXELSX), MessageBoxA(0, "t", "c", 0), got,
                    msg.message == WM_QUIT, msg.wParam);
        std::fflush(stdout);
        return 0;
    }
    if (cmd == "dpi") {
        std::printf("dpi %d %d\n", GetDeviceCaps(0, LOGPIXELSX), GetDeviceCaps(0, LOGPIXELSY));
        return 0;
    }
    if (cmd == "loop") {
        HWND hwnd = CreateWindowExA(0, "platform-peer loop", WS_POPUP, 0, 0, 50, 50, 0, top_proc);
        if (hwnd == 0) return 1;
        ShowWindow(hwnd, SW_SHOW);
        SetTimer(hwnd, 1, 10, nullptr);
        say("looping " + std::to_string(hwnd));
        return run_loop();
    }
    return 2;
}
