// Window procedures and their handles. Procedures are 64-bit pointers here while the window long that
// holds one is 32 bits, so each procedure gets a small handle from a table; a procedure keeps its handle
// for the life of the process.
#include <algorithm>
#include <vector>

#include "platform/core.h"
#include "platform/impl.h"

namespace platform {

using namespace win32;

namespace {

constexpr LONG kProcHandleBase = 0x00010000;

std::vector<WNDPROC>& procs() { return core().lasting.procs; }

}  // namespace

WNDPROC resolve_proc(LONG handle) {
    const auto& all = procs();
    const long index = static_cast<long>(handle) - kProcHandleBase;
    if (index < 0 || index >= static_cast<long>(all.size())) return nullptr;
    return all[static_cast<std::size_t>(index)];
}

LRESULT send_own(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowData* w = own(hwnd);
    if (w == nullptr) return 0;
    WNDPROC proc = resolve_proc(w->proc);
    return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
}

}  // namespace platform

namespace platform::impl {

LONG ProcHandle(WNDPROC proc) {
    if (proc == nullptr) return 0;
    auto& all = procs();
    auto it = std::find(all.begin(), all.end(), proc);
    if (it == all.end()) it = all.insert(all.end(), proc);
    return kProcHandleBase + static_cast<LONG>(it - all.begin());
}

LRESULT CallWindowProcA(LONG prev, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = resolve_proc(prev);
    return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CLOSE) win32::DestroyWindow(hwnd);
    return 0;
}

}  // namespace platform::impl
