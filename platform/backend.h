// The table of platform functions behind win32.h, one per backend, as a windowing library keeps one
// per platform. The X11 backend fills it; a test may replace one entry (a ChoosePixelFormat that
// fails, a glGetIntegerv that reports 1024, a SwapBuffers that counts) and put it back afterwards.
#pragma once

#include <type_traits>

#include "platform/win32.h"

namespace platform {

using namespace win32;

struct Backend {
    HWND (*CreateWindowExA)(DWORD exStyle, const char* title, DWORD style, int x, int y, int width, int height, HWND parent, WNDPROC proc) = nullptr;
    BOOL (*DestroyWindow)(HWND hwnd) = nullptr;
    BOOL (*ShowWindow)(HWND hwnd, int cmd) = nullptr;
    BOOL (*IsWindowVisible)(HWND hwnd) = nullptr;
    BOOL (*MoveWindow)(HWND hwnd, int x, int y, int width, int height, BOOL repaint) = nullptr;
    BOOL (*SetWindowTextA)(HWND hwnd, const char* text) = nullptr;
    int (*GetWindowTextA)(HWND hwnd, char* buffer, int size) = nullptr;
    LONG (*ProcHandle)(WNDPROC proc) = nullptr;
    LONG (*SetWindowLongA)(HWND hwnd, int index, LONG value) = nullptr;
    LONG (*GetWindowLongA)(HWND hwnd, int index) = nullptr;
    LRESULT (*CallWindowProcA)(LONG prevProc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = nullptr;
    LRESULT (*DefWindowProcA)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = nullptr;
    HWND (*SetParent)(HWND child, HWND newParent) = nullptr;
    HWND (*GetParent)(HWND hwnd) = nullptr;
    BOOL (*GetClientRect)(HWND hwnd, RECT* rect) = nullptr;
    BOOL (*GetWindowRect)(HWND hwnd, RECT* rect) = nullptr;
    BOOL (*IsWindow)(HWND hwnd) = nullptr;
    HWND (*FindWindowA)(const char* className, const char* windowName) = nullptr;
    HWND (*GetDesktopWindow)() = nullptr;
    HWND (*GetActiveWindow)() = nullptr;
    HWND (*SetFocus)(HWND hwnd) = nullptr;
    HWND (*GetFocus)() = nullptr;
    BOOL (*SetWindowPos)(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) = nullptr;
    BOOL (*InvalidateRect)(HWND hwnd, const RECT* rect, BOOL erase) = nullptr;
    BOOL (*UpdateWindow)(HWND hwnd) = nullptr;
    BOOL (*GetMessageA)(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) = nullptr;
    BOOL (*PeekMessageA)(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) = nullptr;
    BOOL (*TranslateMessage)(const MSG* msg) = nullptr;
    LRESULT (*DispatchMessageA)(const MSG* msg) = nullptr;
    LRESULT (*SendMessageA)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = nullptr;
    BOOL (*PostMessageA)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = nullptr;
    void (*PostQuitMessage)(int exitCode) = nullptr;
    std::uintptr_t (*SetTimer)(HWND hwnd, std::uintptr_t id, UINT elapseMs, TIMERPROC proc) = nullptr;
    BOOL (*KillTimer)(HWND hwnd, std::uintptr_t id) = nullptr;
    BOOL (*QueryUnbiasedInterruptTime)(ULONGLONG* time) = nullptr;
    BOOL (*SetCursorPos)(int x, int y) = nullptr;
    BOOL (*GetCursorPos)(POINT* point) = nullptr;
    int (*ShowCursor)(BOOL show) = nullptr;
    int (*GetSystemMetrics)(int index) = nullptr;
    int (*GetDeviceCaps)(HDC dc, int index) = nullptr;
    HDC (*GetDC)(HWND hwnd) = nullptr;
    int (*ReleaseDC)(HWND hwnd, HDC dc) = nullptr;
    HWND (*WindowFromDC)(HDC dc) = nullptr;
    BOOL (*FillRectColor)(HDC dc, const RECT* rect, COLORREF color) = nullptr;
    BOOL (*DrawPixelsBGR)(HDC dc, int x, int y, int width, int height, const std::uint8_t* pixels, int stride) = nullptr;
    BOOL (*DrawTextUtf8)(HDC dc, int x, int y, const std::string& text, const FontSpec& font, COLORREF color) = nullptr;
    BOOL (*MeasureTextUtf8)(const std::string& text, const FontSpec& font, int* width, int* height) = nullptr;
    BOOL (*DrawBorder)(HDC dc, const RECT* rect, COLORREF color) = nullptr;
    BOOL (*SetWindowIcon)(HWND hwnd, int width, int height, const std::uint32_t* argb) = nullptr;
    int (*ChoosePixelFormat)(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) = nullptr;
    BOOL (*SetPixelFormat)(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd) = nullptr;
    int (*GetPixelFormat)(HDC dc) = nullptr;
    int (*DescribePixelFormat)(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* pfd) = nullptr;
    HPALETTE (*CreatePalette)(const LOGPALETTE* palette) = nullptr;
    HPALETTE (*SelectPalette)(HDC dc, HPALETTE palette, BOOL forceBackground) = nullptr;
    UINT (*RealizePalette)(HDC dc) = nullptr;
    HGLRC (*wglCreateContext)(HDC dc) = nullptr;
    BOOL (*wglMakeCurrent)(HDC dc, HGLRC context) = nullptr;
    BOOL (*SwapBuffers)(HDC dc) = nullptr;
    void (*glGetIntegerv)(unsigned int pname, int* params) = nullptr;
    int (*MessageBoxA)(HWND owner, const char* text, const char* caption, UINT type) = nullptr;
    DWORD (*GetModuleFileNameA)(void* module, char* buffer, DWORD size) = nullptr;
    BOOL (*GetDriveRootA)(char letter, std::string* path, int* folder) = nullptr;
    void (*ExitProcess)(UINT exitCode) = nullptr;
    DWORD (*PwdChangePasswordA)(const char* provider, HWND owner, DWORD reserved1, DWORD reserved2) = nullptr;
    LONG (*RegOpenKeyExA)(HKEY root, const char* subkey, DWORD options, REGSAM samDesired, HKEY* result) = nullptr;
    LONG (*RegQueryValueExA)(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) = nullptr;
    LONG (*RegCloseKey)(HKEY key) = nullptr;
    UINT (*GetSystemDirectoryA)(char* buffer, UINT size) = nullptr;
    BOOL (*VerifyScreenSavePwd)(HWND owner) = nullptr;
};

// The table in use. The first call fills it with the X11 backend.
Backend& backend();

// Fills `table` with the X11 backend's functions.
void fill_x11_backend(Backend& table);

// Replaces one entry for the lifetime of the object; used by tests. The entry alone gives the type, so
// `ScopedOverride o(&Backend::SwapBuffers, counting_swap);` also takes a captureless lambda.
template <typename Fn>
class ScopedOverride {
public:
    ScopedOverride(Fn Backend::*entry, std::type_identity_t<Fn> replacement) : entry_(entry), saved_(backend().*entry) {
        backend().*entry = replacement;
    }
    ~ScopedOverride() { backend().*entry_ = saved_; }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;
    Fn original() const { return saved_; }

private:
    Fn Backend::*entry_;
    Fn saved_;
};

}  // namespace platform
