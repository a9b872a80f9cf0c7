// The message box: a small framed window with the text, an optional stop icon and an OK button, centred
// on the screen, run modally by its own message loop (other windows' messages are still dispatched).
#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/impl.h"
#include "platform/x11_internal.h"

namespace platform::x11 {

using namespace win32;

// One message box while it runs (state().message_boxes).
struct MessageBoxDialog {
    // One entry per line of the text; paint draws them one line_height apart, starting from the
    // top of the centred text block.
    std::vector<std::string> lines;
    bool stop_icon = false;
    FontSpec font;
    int scale_num = 96;  // DPI; sizes below are for 96 and scaled
    int margin = 0, icon = 0, gap = 0, line_height = 0;
    int width = 0, height = 0;
    RECT button{};
    // Set by a left press inside the OK button; a release then closes the box only if it also
    // lands inside.
    bool pressed = false;
    // run_dialog reads this through a reference and leaves its loop as soon as box_proc sets it.
    bool done = false;
};

namespace {

// Rounds to the nearest pixel, so at 144 DPI a 14 px margin becomes lround(14 * 144 / 96.0) = 21.
int scaled(const MessageBoxDialog& b, int px) { return static_cast<int>(std::lround(px * b.scale_num / 96.0)); }

void layout(MessageBoxDialog& b) {
    b.scale_num = dpi();
    b.font.face = "Liberation Sans";
    b.font.points = 10.0;
    b.margin = scaled(b, 14);
    b.gap = scaled(b, 12);
    b.icon = b.stop_icon ? scaled(b, 32) : 0;
    int text_width = 0;
    b.line_height = scaled(b, 16);
    // Each measurable line overwrites line_height, so the last one sets the spacing for all; an
    // empty line is measured as a space so it still has a height.
    for (const std::string& line : b.lines) {
        int w = 0, h = 0;
        if (MeasureTextUtf8(line.empty() ? " " : line, b.font, &w, &h)) {
            text_width = std::max(text_width, w);
            b.line_height = std::max(1, h);
        }
    }
    const int text_height = b.line_height * static_cast<int>(b.lines.size());
    const int button_w = scaled(b, 88), button_h = scaled(b, 26);
    const int content_h = std::max(text_height, b.icon);
    const int band_h = button_h + 2 * b.margin;
    // The widest of the text row, the button with its margins, and a 200 px floor; e.g. at 96 DPI,
    // 300 px of text with no icon gives 328 against 116 and 200, so 328.
    b.width = std::max({2 * b.margin + (b.icon > 0 ? b.icon + b.gap : 0) + text_width, button_w + 2 * b.margin,
                        scaled(b, 200)});
    // Capped at the screen width less 40, but never below the 200 px floor.
    b.width = std::min(b.width, std::max(scaled(b, 200), GetSystemMetrics(SM_CXSCREEN) - 40));
    // Two 16 px lines without an icon give 28 + 32 + 54 = 114; the button then sits at x (328 -
    // 88) / 2 = 120 and y 114 - 14 - 26 = 74.
    b.height = 2 * b.margin + content_h + band_h;
    const int bx = (b.width - button_w) / 2;
    const int by = b.height - b.margin - button_h;
    b.button = RECT{bx, by, bx + button_w, by + button_h};
}

// A filled red disc with a white cross. For size 32 the cross is inset a = 9 to z = 23 with a 3 px
// stroke; the stroke is never thinner than 2 px. The GC lives only for this call.
void draw_stop_icon(HWND hwnd, int x, int y, int size) {
    Display* dpy = display();
    Window win = to_window(hwnd);
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    XSetForeground(dpy, gc, pixel_of(RGB(0xC4, 0x2B, 0x1C)));
    XFillArc(dpy, win, gc, x, y, static_cast<unsigned>(size), static_cast<unsigned>(size), 0, 360 * 64);
    XSetForeground(dpy, gc, pixel_of(RGB(0xFF, 0xFF, 0xFF)));
    XSetLineAttributes(dpy, gc, static_cast<unsigned>(std::max(2, size / 9)), LineSolid, CapRound, JoinRound);
    const int a = size * 3 / 10, z = size - a;
    XDrawLine(dpy, win, gc, x + a, y + a, x + z, y + z);
    XDrawLine(dpy, win, gc, x + z, y + a, x + a, y + z);
    XFreeGC(dpy, gc);
}

void paint(HWND hwnd, const MessageBoxDialog& b) {
    HDC dc = GetDC(hwnd);
    // band_top equals 2 * margin + content_h, so the white area ends one margin below the content.
    const int band_top = b.button.top - b.margin;
    RECT top{0, 0, b.width, band_top};
    RECT band{0, band_top, b.width, b.height};
    FillRectColor(dc, &top, RGB(0xFF, 0xFF, 0xFF));
    FillRectColor(dc, &band, RGB(0xF0, 0xF0, 0xF0));
    int text_x = b.margin;
    const int text_height = b.line_height * static_cast<int>(b.lines.size());
    const int content_h = std::max(text_height, b.icon);
    // The icon and the text block are each centred vertically within content_h.
    if (b.stop_icon) {
        draw_stop_icon(hwnd, b.margin, b.margin + (content_h - b.icon) / 2, b.icon);
        text_x += b.icon + b.gap;
    }
    int y = b.margin + (content_h - text_height) / 2;
    for (const std::string& line : b.lines) {
        DrawTextUtf8(dc, text_x, y, line, b.font, RGB(0, 0, 0));
        y += b.line_height;
    }
    draw_button(dc, b.button, "OK", b.font, b.pressed);
}

// Coordinates are read as signed 16-bit, so a point left of or above the window is negative and
// misses; the right and bottom edges are excluded.
bool on_button(const MessageBoxDialog& b, LPARAM lParam) {
    const int x = static_cast<std::int16_t>(LOWORD(static_cast<std::uint32_t>(lParam)));
    const int y = static_cast<std::int16_t>(HIWORD(static_cast<std::uint32_t>(lParam)));
    return x >= b.button.left && x < b.button.right && y >= b.button.top && y < b.button.bottom;
}

LRESULT box_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = state().message_boxes.find(hwnd);
    // A window not registered in message_boxes gets 0 for every message.
    if (it == state().message_boxes.end()) return 0;
    MessageBoxDialog& b = *it->second;
    switch (msg) {
        case WM_PAINT: paint(hwnd, b); break;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_SPACE || wParam == VK_ESCAPE) b.done = true;
            break;
        case WM_LBUTTONDOWN:
            // Recomputed on every press, then repainted so the button shows its pressed colour.
            b.pressed = on_button(b, lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            break;
        case WM_LBUTTONUP:
            if (b.pressed && on_button(b, lParam)) b.done = true;
            b.pressed = false;
            InvalidateRect(hwnd, nullptr, FALSE);
            break;
        case WM_CLOSE:
        // Closing or destroying the window ends the loop just as OK does; the caller still gets
        // IDOK.
        case WM_DESTROY: b.done = true; break;
        default: break;
    }
    return 0;
}

}  // namespace

// CRLF counts as one break and a lone CR or LF as one each; the result always holds at least one
// line. For example, "a\r\nb\n" gives "a", "b", "".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(text[i]);
        }
    }
    lines.push_back(line);
    return lines;
}

// Centred on the screen; the window-type property is set to the dialog atom after creation.
HWND create_dialog(const char* title, int width, int height, HWND owner, WNDPROC proc) {
    Display* dpy = display();
    if (dpy == nullptr) return 0;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    const HWND hwnd = CreateWindowExA(WS_EX_DLGMODALFRAME, title, WS_CAPTION | WS_SYSMENU, x, y, width, height, owner,
                                      proc);
    if (hwnd == 0) return 0;
    long dialog_type = static_cast<long>(atoms().net_wm_window_type_dialog);
    XChangeProperty(dpy, to_window(hwnd), atoms().net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialog_type), 1);
    return hwnd;
}

// Also stops once hwnd is no longer one of ours; a failing GetMessageA ends the loop too.
void run_dialog(HWND hwnd, const bool& done) {
    ShowWindow(hwnd, SW_SHOW);
    bool quit = false;
    int quit_code = 0;
    while (!done && is_own_window(hwnd)) {
        MSG msg;
        const BOOL got = GetMessageA(&msg, 0, 0, 0);
        if (got == 0) {
            // Quitting: close the dialog and leave WM_QUIT for the outer loop.
            quit = true;
            quit_code = msg.wParam;
            break;
        }
        if (got < 0) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The window is destroyed before WM_QUIT is posted again, so the outer loop sees the quit only
    // after the dialog is gone.
    if (is_own_window(hwnd)) DestroyWindow(hwnd);
    if (quit) PostQuitMessage(quit_code);
}

void draw_button(HDC dc, const RECT& r, const std::string& label, const FontSpec& font, bool pressed) {
    FillRectColor(dc, &r, pressed ? RGB(0xCC, 0xE4, 0xF7) : RGB(0xE1, 0xE1, 0xE1));
    DrawBorder(dc, &r, RGB(0x00, 0x78, 0xD7));
    int tw = 0, th = 0;
    MeasureTextUtf8(label, font, &tw, &th);
    // The label is centred from its measured size.
    DrawTextUtf8(dc, (r.left + r.right - tw) / 2, (r.top + r.bottom - th) / 2, label, font, RGB(0, 0, 0));
}

}  // namespace platform::x11

namespace platform::impl {

using namespace x11;

// Returns 0 without a display or when the window cannot be made, otherwise IDOK. The box lives on
// this stack frame; its pointer stays in message_boxes only while run_dialog runs.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    Display* dpy = display();
    if (dpy == nullptr) return 0;
    MessageBoxDialog box;
    box.lines = split_lines(text != nullptr ? text : "");
    // Only the icon bits of type are compared, and only MB_ICONSTOP draws an icon.
    box.stop_icon = (type & 0xF0) == MB_ICONSTOP;
    layout(box);
    const HWND hwnd = create_dialog(caption != nullptr ? caption : "Error", box.width, box.height,
                                    is_own_window(owner) ? owner : 0, box_proc);
    if (hwnd == 0) return 0;
    state().message_boxes[hwnd] = &box;
    run_dialog(hwnd, box.done);
    state().message_boxes.erase(hwnd);
    return IDOK;
}

}  // namespace platform::impl
