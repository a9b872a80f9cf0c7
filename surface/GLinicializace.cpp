// Pixel format, grey palette, fatal error box and the wheel hook of the drawing area.
#include "surface/GLinicializace.h"

#include <cmath>
#include <cstdint>

#include "toolkit/app.h"
#include "toolkit/errors.h"
#include "toolkit/text.h"
#include "viewer/Form1.h"
#include "viewer/settings.h"

namespace GLinicializace {

using namespace win32;

LONG saved_wheel_proc = 0;

void request_pixel_format(HDC dc) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    // No PFD_DRAW_TO_WINDOW: the formats on offer all draw to windows anyway.
    pfd.dwFlags = PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 24;
    pfd.iLayerType = PFD_MAIN_PLANE;

    // The index is kept in 16 bits; CInt raises the overflow for one that does not fit.
    const std::int16_t index = toolkit::CInt(ChoosePixelFormat(dc, &pfd));
    if (index == 0) end_with_error_box("Could not retrieve pixel format!");
    SetPixelFormat(dc, index, &pfd);
}

void end_with_error_box(std::string message) {
    toolkit::FatalMsgBox("Fatal Error: " + message, MB_OK | MB_ICONSTOP, "Fatal Error In " + application_title());
    toolkit::End();
}

void build_grey_palette(HDC dc) {
    PIXELFORMATDESCRIPTOR pfd{};
    LOGPALETTE palette{};
    const int format = GetPixelFormat(dc);
    DescribePixelFormat(dc, format, sizeof(PIXELFORMATDESCRIPTOR), &pfd);
    if ((pfd.dwFlags & PFD_NEED_PALETTE) == 0) return;

    // The entry count is a 16-bit value: 15 colour bits and more overflow it.
    const std::int16_t count = toolkit::CInt(std::ldexp(1.0, pfd.cColorBits));
    palette.palVersion = 0x300;
    palette.palNumEntries = static_cast<WORD>(count);
    constexpr int room = sizeof(palette.palPalEntry) / sizeof(palette.palPalEntry[0]);
    for (int i = 0; i < count; ++i) {
        // 9 to 14 colour bits need more entries than the palette has room for.
        if (i >= room) throw toolkit::Error(toolkit::ERR_SUBSCRIPT, "Subscript out of range");
        const auto grey = static_cast<BYTE>(i);
        palette.palPalEntry[i] = PALETTEENTRY{grey, grey, grey, 0};
    }
    const HPALETTE handle = CreatePalette(&palette);
    if (handle != 0) {
        SelectPalette(dc, handle, FALSE);
        RealizePalette(dc);
    }
}

void hook_wheel(HWND& window) { saved_wheel_proc = SetWindowLongA(window, GWL_WNDPROC, ProcHandle(wheel_window_proc)); }

void unhook_wheel(HWND& window) { SetWindowLongA(window, GWL_WNDPROC, saved_wheel_proc); }

LRESULT wheel_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MOUSEWHEEL) {
        // scroll_move takes its argument by reference: hand it a copy, so the message goes on unchanged.
        std::int32_t copy = wParam;
        toolkit::try_step([&] { form1().scroll_move(copy); });
    }
    return CallWindowProcA(saved_wheel_proc, hwnd, msg, wParam, lParam);
}

}  // namespace GLinicializace
