#include "win32/window_dpi.h"

namespace {

// Windows 10 (1607) and later, in user32.
using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
// Windows 8.1 and later, in shcore.
using GetDpiForMonitorCall = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int effective_dpi = 0;  // MDT_EFFECTIVE_DPI: the DPI the desktop scales this monitor to

// A function of the library, or null where this Windows has none.
template <typename Call>
Call function_of(HMODULE library, const char* name) {
    if (library == nullptr) return nullptr;
    // Through void(*)(), the one function type any other converts to without a warning.
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

HMODULE user32() { return GetModuleHandleW(L"user32.dll"); }

}  // namespace

UINT window_dpi(HWND window) {
    static const auto dpi_for_window = function_of<GetDpiForWindowCall>(user32(), "GetDpiForWindow");
    static const auto dpi_for_monitor =
        function_of<GetDpiForMonitorCall>(LoadLibraryW(L"shcore.dll"), "GetDpiForMonitor");
    if (window != nullptr && dpi_for_window != nullptr) {
        if (const UINT dpi = dpi_for_window(window); dpi != 0) return dpi;
    }
    if (window != nullptr && dpi_for_monitor != nullptr) {
        UINT x = 0, y = 0;
        const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        if (SUCCEEDED(dpi_for_monitor(monitor, effective_dpi, &x, &y)) && x != 0) return x;
    }
    // The screen's DPI: the system's for a program aware of it.
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : default_dpi;
}

RECT frame_around(int client_width, int client_height, DWORD style, UINT dpi) {
    static const auto adjust_for_dpi = function_of<AdjustWindowRectExForDpiCall>(user32(), "AdjustWindowRectExForDpi");
    RECT frame{0, 0, client_width, client_height};
    if (adjust_for_dpi != nullptr && adjust_for_dpi(&frame, style, FALSE, 0, dpi)) return frame;
    // The system's metrics: right on the monitors at the system's DPI.
    frame = RECT{0, 0, client_width, client_height};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    return frame;
}
