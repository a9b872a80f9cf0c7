// Every operating-system call the program makes, once: return type, name, parameters, the arguments
// that pass them on. This list is the one place a call is written down; it expands into
//   - the declarations in win32.h (namespace win32),
//   - the table of the backend (struct Backend, backend.h), one entry per call, in this order,
//   - the wrappers that call through the table (win32.cpp),
//   - the declarations of the backend's own implementations (impl.h, namespace platform::impl) and the
//     table filled with them (backend.cpp).
// So adding a call here without implementing it fails to link, and nothing can drift apart.
//
// The includer defines WIN32_CALL(ret, name, params, args) and may define
// WIN32_CALL_NORETURN(name, params, args) for calls that never return (void; WIN32_CALL otherwise).
// Types are named as in namespace win32 (the includer makes them visible). Default arguments are not
// written here: they belong on the declaration alone (see win32.h).
//
// No include guard: this file is included once per expansion.

#ifndef WIN32_CALL
#error "define WIN32_CALL(ret, name, params, args) before including platform/win32_calls.h"
#endif
#ifndef WIN32_CALL_NORETURN
#define WIN32_CALL_NORETURN(name, params, args) WIN32_CALL(void, name, params, args)
#define WIN32_CALLS_DEFAULT_NORETURN
#endif

// ---- Windows, procedures, messages -------------------------------------------------

// Creates a window. `parent` 0 makes a top-level window (WS_POPUP: no frame, override-redirect;
// WS_CAPTION: managed, with a title bar). `proc` is its window procedure; DefWindowProcA when null.
WIN32_CALL(HWND, CreateWindowExA,
           (DWORD exStyle, const char* title, DWORD style, int x, int y, int width, int height, HWND parent,
            WNDPROC proc),
           (exStyle, title, style, x, y, width, height, parent, proc))
WIN32_CALL(BOOL, DestroyWindow, (HWND hwnd), (hwnd))
WIN32_CALL(BOOL, ShowWindow, (HWND hwnd, int cmd), (hwnd, cmd))
WIN32_CALL(BOOL, IsWindowVisible, (HWND hwnd), (hwnd))
// x, y in the parent's client coordinates.
WIN32_CALL(BOOL, MoveWindow, (HWND hwnd, int x, int y, int width, int height, BOOL repaint),
           (hwnd, x, y, width, height, repaint))
WIN32_CALL(BOOL, SetWindowTextA, (HWND hwnd, const char* text), (hwnd, text))
WIN32_CALL(int, GetWindowTextA, (HWND hwnd, char* buffer, int size), (hwnd, buffer, size))
// Window procedures are 64-bit pointers here; GWL_WNDPROC trades in 32-bit handles to them. ProcHandle
// gives the handle of a procedure (same procedure, same handle).
WIN32_CALL(LONG, ProcHandle, (WNDPROC proc), (proc))
WIN32_CALL(LONG, SetWindowLongA, (HWND hwnd, int index, LONG value), (hwnd, index, value))
WIN32_CALL(LONG, GetWindowLongA, (HWND hwnd, int index), (hwnd, index))
WIN32_CALL(LRESULT, CallWindowProcA, (LONG prevProc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam),
           (prevProc, hwnd, msg, wParam, lParam))
WIN32_CALL(LRESULT, DefWindowProcA, (HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam), (hwnd, msg, wParam, lParam))
// The previous parent, or 0 on failure.
WIN32_CALL(HWND, SetParent, (HWND child, HWND newParent), (child, newParent))
WIN32_CALL(HWND, GetParent, (HWND hwnd), (hwnd))
WIN32_CALL(BOOL, GetClientRect, (HWND hwnd, RECT* rect), (hwnd, rect))
// In screen coordinates.
WIN32_CALL(BOOL, GetWindowRect, (HWND hwnd, RECT* rect), (hwnd, rect))
WIN32_CALL(BOOL, IsWindow, (HWND hwnd), (hwnd))
WIN32_CALL(HWND, FindWindowA, (const char* className, const char* windowName), (className, windowName))
// The root window; 0 with no display.
WIN32_CALL(HWND, GetDesktopWindow, (), ())
WIN32_CALL(HWND, GetActiveWindow, (), ())
WIN32_CALL(HWND, SetFocus, (HWND hwnd), (hwnd))
WIN32_CALL(HWND, GetFocus, (), ())
WIN32_CALL(BOOL, SetWindowPos, (HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags),
           (hwnd, insertAfter, x, y, cx, cy, flags))
WIN32_CALL(BOOL, InvalidateRect, (HWND hwnd, const RECT* rect, BOOL erase), (hwnd, rect, erase))
// Sends WM_PAINT now when the window needs painting.
WIN32_CALL(BOOL, UpdateWindow, (HWND hwnd), (hwnd))

WIN32_CALL(BOOL, GetMessageA, (MSG * msg, HWND hwnd, UINT filterMin, UINT filterMax), (msg, hwnd, filterMin, filterMax))
// removeMsg: PM_NOREMOVE or PM_REMOVE.
WIN32_CALL(BOOL, PeekMessageA, (MSG * msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg),
           (msg, hwnd, filterMin, filterMax, removeMsg))
WIN32_CALL(BOOL, TranslateMessage, (const MSG* msg), (msg))
WIN32_CALL(LRESULT, DispatchMessageA, (const MSG* msg), (msg))
// To a window of this process: runs its procedure now. To another process's window: delivered there as
// an X ClientMessage (asynchronously) and 0 is returned.
WIN32_CALL(LRESULT, SendMessageA, (HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam), (hwnd, msg, wParam, lParam))
WIN32_CALL(BOOL, PostMessageA, (HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam), (hwnd, msg, wParam, lParam))
WIN32_CALL(void, PostQuitMessage, (int exitCode), (exitCode))

// Never ticks faster than 64 times a second; a tick that falls due while one waits is not queued twice.
WIN32_CALL(std::uintptr_t, SetTimer, (HWND hwnd, std::uintptr_t id, UINT elapseMs, TIMERPROC proc),
           (hwnd, id, elapseMs, proc))
WIN32_CALL(BOOL, KillTimer, (HWND hwnd, std::uintptr_t id), (hwnd, id))
// The clock that timers and message times read: 100 ns units from an arbitrary start, never going back
// (1/64 s is 156250 units).
WIN32_CALL(BOOL, QueryUnbiasedInterruptTime, (ULONGLONG * time), (time))

// ---- Cursor ------------------------------------------------------------------------
WIN32_CALL(BOOL, SetCursorPos, (int x, int y), (x, y))
WIN32_CALL(BOOL, GetCursorPos, (POINT * point), (point))
// The new display count; the pointer is hidden while it is below 0.
WIN32_CALL(int, ShowCursor, (BOOL show), (show))

// ---- Screen --------------------------------------------------------------------------
WIN32_CALL(int, GetSystemMetrics, (int index), (index))
// LOGPIXELSX / LOGPIXELSY: Xft.dpi, else 96; dc may be 0.
WIN32_CALL(int, GetDeviceCaps, (HDC dc, int index), (dc, index))

// ---- Device contexts and drawing -----------------------------------------------------
// One device context per window for the window's life.
WIN32_CALL(HDC, GetDC, (HWND hwnd), (hwnd))
WIN32_CALL(int, ReleaseDC, (HWND hwnd, HDC dc), (hwnd, dc))
WIN32_CALL(HWND, WindowFromDC, (HDC dc), (dc))
WIN32_CALL(BOOL, FillRectColor, (HDC dc, const RECT* rect, COLORREF color), (dc, rect, color))
// Draws top-down rows of 3-byte B,G,R pixels (stride bytes per row) at (x, y), clipped to the window.
WIN32_CALL(BOOL, DrawPixelsBGR, (HDC dc, int x, int y, int width, int height, const std::uint8_t* pixels, int stride),
           (dc, x, y, width, height, pixels, stride))
// Text in UTF-8, its top-left corner at (x, y); transparent background.
WIN32_CALL(BOOL, DrawTextUtf8, (HDC dc, int x, int y, const std::string& text, const FontSpec& font, COLORREF color),
           (dc, x, y, text, font, color))
WIN32_CALL(BOOL, MeasureTextUtf8, (const std::string& text, const FontSpec& font, int* width, int* height),
           (text, font, width, height))
// Flat single-line border just inside the rectangle.
WIN32_CALL(BOOL, DrawBorder, (HDC dc, const RECT* rect, COLORREF color), (dc, rect, color))
// Window-manager icon from 32-bit ARGB pixels.
WIN32_CALL(BOOL, SetWindowIcon, (HWND hwnd, int width, int height, const std::uint32_t* argb),
           (hwnd, width, height, argb))

// ---- Pixel formats, palettes and GL contexts ---------------------------------------------
WIN32_CALL(int, ChoosePixelFormat, (HDC dc, const PIXELFORMATDESCRIPTOR* pfd), (dc, pfd))
WIN32_CALL(BOOL, SetPixelFormat, (HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd), (dc, format, pfd))
WIN32_CALL(int, GetPixelFormat, (HDC dc), (dc))
WIN32_CALL(int, DescribePixelFormat, (HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* pfd),
           (dc, format, bytes, pfd))
WIN32_CALL(HPALETTE, CreatePalette, (const LOGPALETTE* palette), (palette))
WIN32_CALL(HPALETTE, SelectPalette, (HDC dc, HPALETTE palette, BOOL forceBackground), (dc, palette, forceBackground))
WIN32_CALL(UINT, RealizePalette, (HDC dc), (dc))
WIN32_CALL(HGLRC, wglCreateContext, (HDC dc), (dc))
WIN32_CALL(BOOL, wglMakeCurrent, (HDC dc, HGLRC context), (dc, context))
WIN32_CALL(BOOL, SwapBuffers, (HDC dc), (dc))

// ---- OpenGL queries the tests can intercept --------------------------------------------------
// glGetIntegerv of the current context, through the backend table.
WIN32_CALL(void, glGetIntegerv, (unsigned int pname, int* params), (pname, params))

// ---- Message box --------------------------------------------------------------------------
// Modal: returns when the user presses OK (Enter, Space or Esc also press it).
WIN32_CALL(int, MessageBoxA, (HWND owner, const char* text, const char* caption, UINT type),
           (owner, text, caption, type))

// ---- Files ------------------------------------------------------------------------------------
// The program file's full path (readlink of /proc/self/exe). Returns its length, 0 on failure.
WIN32_CALL(DWORD, GetModuleFileNameA, (void* module, char* buffer, DWORD size), (module, buffer, size))
// The folder that stands for drive `letter` (only 'C'): a per-user private folder, $ORVELANTO_DRIVE_C or
// $XDG_DATA_HOME/orvelanto/drive_c (~/.local/share/...), made with mode 0700 on first use (a creation that
// fails removes the folders it made). A symbolic link in its place, a folder of another user or one that
// gives the group or others any access is refused, with one line on stderr that says why. FALSE when
// there is no usable folder. With `folder` (may be left out: see win32.h), *folder receives an open
// descriptor (O_PATH, close-on-exec, the caller's to close) of the very folder that was checked, so that
// it is used without a second lookup by path that a swapped folder could answer.
WIN32_CALL(BOOL, GetDriveRootA, (char letter, std::string* path, int* folder), (letter, path, folder))

// ---- Process ---------------------------------------------------------------------------------
// Flushes the display connection and ends the process at once; no destructor runs.
WIN32_CALL_NORETURN(ExitProcess, (UINT exitCode), (exitCode))

// ---- Host password service -------------------------------------------------------------
// The password-change dialog of a password provider ("SCRSAVE" for the screen saver's password): modal,
// owned by `owner` when that is a window. The password is kept only as an Argon2id hash in a per-user
// file of mode 0600 ($ORVELANTO_PASSWORD_FILE, else $XDG_CONFIG_HOME/orvelanto/password). Returns 0
// when a new password was stored, ERROR_CANCELLED when the user cancelled, another error code otherwise
// (ERROR_ACCESS_DENIED: the password file cannot be read, or the dialog cannot open, as with no display;
// ERROR_INVALID_PARAMETER: an unknown provider, or another password dialog is open). A password that
// cannot be written is said in the dialog, which stays open.
WIN32_CALL(DWORD, PwdChangePasswordA, (const char* provider, HWND owner, DWORD reserved1, DWORD reserved2),
           (provider, owner, reserved1, reserved2))

// ---- Host-side services: registry, system directory, password check ----------------------------
// The registry is read-only, over a per-user file (see win32.h for its format and place).
// Opens `subkey` (backslash-separated; null or empty: the key itself) below a root or an open key.
// Asking for any right to change the key gives ERROR_ACCESS_DENIED: nothing here writes.
WIN32_CALL(LONG, RegOpenKeyExA, (HKEY root, const char* subkey, DWORD options, REGSAM samDesired, HKEY* result),
           (root, subkey, options, samDesired, result))
// Reads a value (name null or empty: the default value). `size` holds the buffer's size in bytes and
// receives the data's size (a string's terminating NUL counted). Data that does not fit gives
// ERROR_MORE_DATA with `size` set to the size needed and nothing written; with no buffer, only the
// size (and type) are reported.
WIN32_CALL(LONG, RegQueryValueExA, (HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size),
           (key, name, reserved, type, data, size))
WIN32_CALL(LONG, RegCloseKey, (HKEY key), (key))

// The system directory, where installed .scr files go: a per-user private folder, $ORVELANTO_SYSTEM_DIR
// or $XDG_DATA_HOME/orvelanto/system (~/.local/share/...), made with mode 0700 on first use (a symbolic
// link or a folder of another user in its place is refused). Returns the length copied without the NUL;
// when the buffer is too small, the size needed with the NUL (and nothing is written); 0 on failure.
WIN32_CALL(UINT, GetSystemDirectoryA, (char* buffer, UINT size), (buffer, size))

// The screen-saver password check: a modal dialog, owned by `owner` when that is a window, that asks for
// the password stored by PwdChangePasswordA and checks it against the stored hash. TRUE when it matches,
// and TRUE at once, without a dialog, when no password is set; FALSE when the user cancels, when the stored
// password cannot be read, and when the dialog cannot open (no display, or another password dialog is
// open). A wrong password says so and leaves the dialog open for another try.
WIN32_CALL(BOOL, VerifyScreenSavePwd, (HWND owner), (owner))

#ifdef WIN32_CALLS_DEFAULT_NORETURN
#undef WIN32_CALL_NORETURN
#undef WIN32_CALLS_DEFAULT_NORETURN
#endif
