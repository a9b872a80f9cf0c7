// Each platform call goes through the backend table.
#include "platform/backend.h"

namespace win32 {

HWND CreateWindowExA(DWORD exStyle, const char* title, DWORD style, int x, int y, int width, int height, HWND parent, WNDPROC proc) { return platform::backend().CreateWindowExA(exStyle, title, style, x, y, width, height, parent, proc); }
BOOL DestroyWindow(HWND hwnd) { return platform::backend().DestroyWindow(hwnd); }
BOOL ShowWindow(HWND hwnd, int cmd) { return platform::backend().ShowWindow(hwnd, cmd); }
BOOL IsWindowVisible(HWND hwnd) { return platform::backend().IsWindowVisible(hwnd); }
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) { return platform::backend().MoveWindow(hwnd, x, y, width, height, repaint); }
BOOL SetWindowTextA(HWND hwnd, const char* text) { return platform::backend().SetWindowTextA(hwnd, text); }
int GetWindowTextA(HWND hwnd, char* buffer, int size) { return platform::backend().GetWindowTextA(hwnd, buffer, size); }
LONG ProcHandle(WNDPROC proc) { return platform::backend().ProcHandle(proc); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return platform::backend().SetWindowLongA(hwnd, index, value); }
LONG GetWindowLongA(HWND hwnd, int index) { return platform::backend().GetWindowLongA(hwnd, index); }
LRESULT CallWindowProcA(LONG prevProc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return platform::backend().CallWindowProcA(prevProc, hwnd, msg, wParam, lParam); }
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return platform::backend().DefWindowProcA(hwnd, msg, wParam, lParam); }
HWND SetParent(HWND child, HWND newParent) { return platform::backend().SetParent(child, newParent); }
HWND GetParent(HWND hwnd) { return platform::backend().GetParent(hwnd); }
BOOL GetClientRect(HWND hwnd, RECT* rect) { return platform::backend().GetClientRect(hwnd, rect); }
BOOL GetWindowRect(HWND hwnd, RECT* rect) { return platform::backend().GetWindowRect(hwnd, rect); }
BOOL IsWindow(HWND hwnd) { return platform::backend().IsWindow(hwnd); }
HWND FindWindowA(const char* className, const char* windowName) { return platform::backend().FindWindowA(className, windowName); }
HWND GetDesktopWindow() { return platform::backend().GetDesktopWindow(); }
HWND GetActiveWindow() { return platform::backend().GetActiveWindow(); }
HWND SetFocus(HWND hwnd) { return platform::backend().SetFocus(hwnd); }
HWND GetFocus() { return platform::backend().GetFocus(); }
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) { return platform::backend().SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags); }
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) { return platform::backend().InvalidateRect(hwnd, rect, erase); }
BOOL UpdateWindow(HWND hwnd) { return platform::backend().UpdateWindow(hwnd); }
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) { return platform::backend().GetMessageA(msg, hwnd, filterMin, filterMax); }
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) { return platform::backend().PeekMessageA(msg, hwnd, filterMin, filterMax, removeMsg); }
BOOL TranslateMessage(const MSG* msg) { return platform::backend().TranslateMessage(msg); }
LRESULT DispatchMessageA(const MSG* msg) { return platform::backend().DispatchMessageA(msg); }
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return platform::backend().SendMessageA(hwnd, msg, wParam, lParam); }
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return platform::backend().PostMessageA(hwnd, msg, wParam, lParam); }
void PostQuitMessage(int exitCode) { platform::backend().PostQuitMessage(exitCode); }
std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapseMs, TIMERPROC proc) { return platform::backend().SetTimer(hwnd, id, elapseMs, proc); }
BOOL KillTimer(HWND hwnd, std::uintptr_t id) { return platform::backend().KillTimer(hwnd, id); }
BOOL QueryUnbiasedInterruptTime(ULONGLONG* time) { return platform::backend().QueryUnbiasedInterruptTime(time); }
BOOL SetCursorPos(int x, int y) { return platform::backend().SetCursorPos(x, y); }
BOOL GetCursorPos(POINT* point) { return platform::backend().GetCursorPos(point); }
int ShowCursor(BOOL show) { return platform::backend().ShowCursor(show); }
int GetSystemMetrics(int index) { return platform::backend().GetSystemMetrics(index); }
int GetDeviceCaps(HDC dc, int index) { return platform::backend().GetDeviceCaps(dc, index); }
HDC GetDC(HWND hwnd) { return platform::backend().GetDC(hwnd); }
int ReleaseDC(HWND hwnd, HDC dc) { return platform::backend().ReleaseDC(hwnd, dc); }
HWND WindowFromDC(HDC dc) { return platform::backend().WindowFromDC(dc); }
BOOL FillRectColor(HDC dc, const RECT* rect, COLORREF color) { return platform::backend().FillRectColor(dc, rect, color); }
BOOL DrawPixelsBGR(HDC dc, int x, int y, int width, int height, const std::uint8_t* pixels, int stride) { return platform::backend().DrawPixelsBGR(dc, x, y, width, height, pixels, stride); }
BOOL DrawTextUtf8(HDC dc, int x, int y, const std::string& text, const FontSpec& font, COLORREF color) { return platform::backend().DrawTextUtf8(dc, x, y, text, font, color); }
BOOL MeasureTextUtf8(const std::string& text, const FontSpec& font, int* width, int* height) { return platform::backend().MeasureTextUtf8(text, font, width, height); }
BOOL DrawBorder(HDC dc, const RECT* rect, COLORREF color) { return platform::backend().DrawBorder(dc, rect, color); }
BOOL SetWindowIcon(HWND hwnd, int width, int height, const std::uint32_t* argb) { return platform::backend().SetWindowIcon(hwnd, width, height, argb); }
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) { return platform::backend().ChoosePixelFormat(dc, pfd); }
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd) { return platform::backend().SetPixelFormat(dc, format, pfd); }
int GetPixelFormat(HDC dc) { return platform::backend().GetPixelFormat(dc); }
int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* pfd) { return platform::backend().DescribePixelFormat(dc, format, bytes, pfd); }
HPALETTE CreatePalette(const LOGPALETTE* palette) { return platform::backend().CreatePalette(palette); }
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground) { return platform::backend().SelectPalette(dc, palette, forceBackground); }
UINT RealizePalette(HDC dc) { return platform::backend().RealizePalette(dc); }
HGLRC wglCreateContext(HDC dc) { return platform::backend().wglCreateContext(dc); }
BOOL wglMakeCurrent(HDC dc, HGLRC context) { return platform::backend().wglMakeCurrent(dc, context); }
BOOL SwapBuffers(HDC dc) { return platform::backend().SwapBuffers(dc); }
void glGetIntegerv(unsigned int pname, int* params) { platform::backend().glGetIntegerv(pname, params); }
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) { return platform::backend().MessageBoxA(owner, text, caption, type); }
DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size) { return platform::backend().GetModuleFileNameA(module, buffer, size); }
BOOL GetDriveRootA(char letter, std::string* path, int* folder) {
    return platform::backend().GetDriveRootA(letter, path, folder);
}
[[noreturn]] void ExitProcess(UINT exitCode) {
    platform::backend().ExitProcess(exitCode);
    __builtin_unreachable();
}
DWORD PwdChangePasswordA(const char* provider, HWND owner, DWORD reserved1, DWORD reserved2) { return platform::backend().PwdChangePasswordA(provider, owner, reserved1, reserved2); }
LONG RegOpenKeyExA(HKEY root, const char* subkey, DWORD options, REGSAM samDesired, HKEY* result) { return platform::backend().RegOpenKeyExA(root, subkey, options, samDesired, result); }
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) { return platform::backend().RegQueryValueExA(key, name, reserved, type, data, size); }
LONG RegCloseKey(HKEY key) { return platform::backend().RegCloseKey(key); }
UINT GetSystemDirectoryA(char* buffer, UINT size) { return platform::backend().GetSystemDirectoryA(buffer, size); }
BOOL VerifyScreenSavePwd(HWND owner) { return platform::backend().VerifyScreenSavePwd(owner); }

}  // namespace win32
