// The window backend on the Windows API: window, presenting, messages,
// keyboard, full screen. Every function runs on the display thread, which
// also owns the window and so receives its messages; what they bring goes
// back to the display thread in WindowEvents.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/key_scancodes.h"
#include "core/key_translate.h"
#include "core/placement.h"
#include "display/window.h"
#include "win32/window_dpi.h"

namespace {

constexpr DWORD windowed_style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD full_screen_style = WS_POPUP;
constexpr wchar_t class_name[] = L"scene window";
constexpr UINT oem_code_page = 437;  // the code page of the key queue's bytes
constexpr UINT timer_tick_ms = 1;    // the timer tick the pause between passes needs
// WM_SYSCOMMAND's command is in the upper 12 bits; the system uses the low 4.
constexpr WPARAM system_command_mask = 0xFFF0;
// A set-1 scan code's top bit marks a release; the make code is the rest.
constexpr int set1_make_code_mask = 0x7F;

struct Backend {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HDC dc = nullptr;  // the class's own device context, kept for the window's life
    const Pixel* frame = nullptr;  // the frame last presented (or given to window_open)
    BITMAPINFO bands{};  // a top-down 32-bit picture; its height is set per present
    // The DIB section the frame buffer lives in, selected into its own memory
    // DC: presenting is then one blit from it. Made once and kept for the
    // process's life, so the frame buffer never points into freed memory.
    HDC memory_dc = nullptr;
    Pixel* memory = nullptr;
    bool full_screen = false;
    // The window's DPI (from its monitor, then from each WM_DPICHANGED) and
    // the whole-number scale of the picture in the window the rule gives there.
    UINT dpi = default_dpi;
    int scale = 1;
    Placement placement{0, 0, window_width, window_height};  // the picture in the client area
    // Activation, followed message by message: focused and not minimised.
    bool focused = false;
    bool minimised = false;
    bool reported_active = false;
    // Held keys by set-1 code, from the key messages while the window is
    // active: the plain key and its E0 twin (left and right Ctrl, Enter and
    // keypad Enter, ...) apart, so that releasing one leaves the other held.
    std::array<std::uint8_t, key_state_entries> held{};
    std::array<std::uint8_t, key_state_entries> held_e0{};
    // What the window procedure saw since the last pump. Messages also come
    // outside window_pump_events (sent ones, while the window is made or
    // moved to full screen), so they gather here and the pump hands them on.
    WindowEvents pending;
    bool timer_period = false;
    // Switched off by window_open when it was on, and so to be put back.
    bool saver_switched_off = false;
};

Backend& win() {
    static Backend* instance = new Backend;
    return *instance;
}

bool is_active(const Backend& w) { return w.focused && !w.minimised; }

void note_activation(Backend& w) {
    const bool active = is_active(w);
    if (active == w.reported_active) return;
    // A key released while another window had the focus never reaches this
    // one, so held keys start again from none.
    w.held.fill(0);
    w.held_e0.fill(0);
    w.reported_active = active;
    w.pending.activation_changed = true;
}

std::wstring wide(const char* utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (length <= 0) return L"";
    std::wstring out(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), length);
    out.resize(std::size_t(length - 1));
    return out;
}

std::string last_error(const char* what) { return std::string(what) + " (error " + std::to_string(GetLastError()) + ")"; }

// The window's monitor, or the primary one before there is a window.
HMONITOR monitor_of(HWND window) {
    return window != nullptr ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

MONITORINFO monitor_info(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) {
        info.rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
    }
    return info;
}

int width_of(const RECT& r) { return r.right - r.left; }
int height_of(const RECT& r) { return r.bottom - r.top; }

// The whole window for a work area at the window's DPI: the client area the
// picture times the scale the rule gives there (which it keeps in w.scale),
// the frame around it as Windows draws it, with the metrics of the DPI it
// has for the window (on a move to another monitor already the new one).
// Its size only.
RECT windowed_size(Backend& w, const RECT& work) {
    const UINT frame_dpi = w.window != nullptr ? window_dpi(w.window) : w.dpi;
    const RECT decoration = frame_around(0, 0, windowed_style, frame_dpi);
    w.scale = window_scale(window_width, window_height, double(w.dpi) / default_dpi, width_of(work), height_of(work),
                           width_of(decoration), height_of(decoration));
    const RECT frame = frame_around(window_width * w.scale, window_height * w.scale, windowed_style, frame_dpi);
    return RECT{0, 0, width_of(frame), height_of(frame)};
}

RECT centred(const RECT& frame, const RECT& work) {
    const int x = work.left + (width_of(work) - width_of(frame)) / 2;
    const int y = work.top + (height_of(work) - height_of(frame)) / 2;
    return RECT{x, y, x + width_of(frame), y + height_of(frame)};
}

// Where the picture sits in the client area, as every backend places it: at
// the window's whole-number scale, centred, in the window; scaled to fit in
// full screen.
void follow_client_size(Backend& w) {
    RECT client{};
    GetClientRect(w.window, &client);
    const int scale = w.full_screen ? 1 : w.scale;
    w.placement = place_picture(window_width * scale, window_height * scale, client.right, client.bottom,
                                w.full_screen ? PictureFit::scaled_to_fit : PictureFit::unscaled);
}

void move_window(HWND window, const RECT& frame, UINT flags) {
    SetWindowPos(window, HWND_TOP, frame.left, frame.top, width_of(frame), height_of(frame), flags);
}

// The window on the monitor, its client area the picture times the scale,
// centred on the monitor's work area.
void place_windowed(Backend& w, HMONITOR monitor, UINT flags) {
    const RECT work = monitor_info(monitor).rcWork;
    move_window(w.window, centred(windowed_size(w, work), work), flags);
}

// The window on the monitor as its mode has it: covering it in full screen,
// else placed as above.
void place_on(Backend& w, HMONITOR monitor, UINT flags) {
    if (w.full_screen) {
        move_window(w.window, monitor_info(monitor).rcMonitor, flags);
    } else {
        place_windowed(w, monitor, flags);
    }
}

bool scaled(const Backend& w) { return w.placement.width != window_width || w.placement.height != window_height; }

// Lines first..last of the frame: blitted from the DIB section when the
// frame lives there, else handed over as a picture of their own. A scaled
// picture is drawn whole, as its lines do not map to whole rows.
void draw_lines(Backend& w, HDC dc, int first, int last) {
    const Placement& p = w.placement;
    const int count = last - first + 1;
    if (w.frame == w.memory && w.memory != nullptr) {
        if (!scaled(w)) {
            BitBlt(dc, p.x, p.y + first, window_width, count, w.memory_dc, 0, first, SRCCOPY);
        } else {
            StretchBlt(dc, p.x, p.y, p.width, p.height, w.memory_dc, 0, 0, window_width, window_height, SRCCOPY);
        }
    } else if (!scaled(w)) {
        w.bands.bmiHeader.biHeight = -count;
        const Pixel* lines = w.frame + std::ptrdiff_t(first) * window_width;
        SetDIBitsToDevice(dc, p.x, p.y + first, window_width, DWORD(count), 0, 0, 0, UINT(count), lines, &w.bands,
                          DIB_RGB_COLORS);
    } else {
        w.bands.bmiHeader.biHeight = -window_height;
        StretchDIBits(dc, p.x, p.y, p.width, p.height, 0, 0, window_width, window_height, w.frame, &w.bands,
                      DIB_RGB_COLORS, SRCCOPY);
    }
    // GDI may batch these calls and read the frame later. Every drawing from
    // the frame (a present, a WM_PAINT in a pump) runs under the display
    // lock, and the scene writes the frame again as soon as the lock is let
    // go: the reading ends here.
    GdiFlush();
}

void draw_whole(Backend& w, HDC dc) {
    // The bars around the picture, where it leaves any.
    RECT client{};
    GetClientRect(w.window, &client);
    const Placement& p = w.placement;
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT bars[] = {{0, 0, client.right, p.y},
                         {0, p.y + p.height, client.right, client.bottom},
                         {0, p.y, p.x, p.y + p.height},
                         {p.x + p.width, p.y, client.right, p.y + p.height}};
    for (const RECT& bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
    }
    draw_lines(w, dc, 0, window_height - 1);
}

// The flags of a key message (KF_EXTENDED, KF_ALTDOWN, KF_REPEAT, KF_UP) are
// in lParam's high word, the scan code in its low byte, the repeat count in
// lParam's low word.
bool key_flag(LPARAM lparam, WORD flag) { return (HIWORD(lparam) & flag) != 0; }

unsigned key_modifiers(LPARAM lparam) {
    unsigned modifiers = 0;
    if (GetKeyState(VK_SHIFT) < 0) modifiers |= mod_shift;
    if (GetKeyState(VK_CONTROL) < 0) modifiers |= mod_ctrl;
    if (GetKeyState(VK_LMENU) < 0) modifiers |= mod_left_alt;
    if (GetKeyState(VK_RMENU) < 0) modifiers |= mod_right_alt;
    // The message's own context bit says Alt is down when the key state
    // does not tell which one.
    if (key_flag(lparam, KF_ALTDOWN) && (modifiers & (mod_left_alt | mod_right_alt)) == 0) {
        modifiers |= mod_left_alt;
    }
    if ((GetKeyState(VK_NUMLOCK) & 1) != 0) modifiers |= mod_num_lock;
    return modifiers;
}

// The key of a key message, as key_translate takes it: the usage from the
// set-1 scan code and the E0 prefix (KF_EXTENDED).
KeyStroke stroke_of(WPARAM vk, LPARAM lparam) {
    int scan = LOBYTE(HIWORD(lparam));
    if (scan == 0) scan = int(MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC));
    KeyStroke stroke{usage_of_set1(scan & set1_make_code_mask, key_flag(lparam, KF_EXTENDED)), 0,
                     key_modifiers(lparam)};
    if (vk == VK_PAUSE) stroke.usage = usage::pause;  // shares its scan code with Num Lock
    if (keypad_types_itself(stroke.usage)) {
        // Windows has already decided whether the keypad key types a digit
        // (Num Lock, with Shift turning it round) and says so in the virtual
        // key; Shift is lifted for such a press.
        const bool digit = (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) || vk == VK_DECIMAL;
        stroke.modifiers &= ~unsigned(mod_shift | mod_num_lock);
        if (digit) stroke.modifiers |= mod_num_lock;
    }
    return stroke;
}

// The special-key code (b*256+255) a key press queues, 0 for none. Characters
// and control characters come as WM_CHAR instead.
std::int32_t special_code(WPARAM vk, LPARAM lparam) {
    const std::int32_t code = key_press_code(stroke_of(vk, lparam));
    return code == special_key_code(code >> 8) ? code : 0;
}

// How many presses a key or character message stands for: Windows merges
// auto-repeats that the program has not taken yet into one message. More
// than a key queue holds would only push out the same key.
int repeat_count(LPARAM lparam) {
    constexpr int most = int(std::tuple_size_v<decltype(WindowEvents::keys)>);
    return std::clamp(int(LOWORD(lparam)), 1, most);
}

void key_message(Backend& w, UINT message, WPARAM vk, LPARAM lparam) {
    const KeyStroke stroke = stroke_of(vk, lparam);
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const int code = set1_code(stroke.usage);
    if (code > 0 && code < key_state_entries && (is_active(w) || !down)) {
        (key_flag(lparam, KF_EXTENDED) ? w.held_e0 : w.held)[std::size_t(code)] = down ? 1 : 0;
    }
    if (!down) return;
    if (is_full_screen_toggle(stroke)) {
        // One switch per press: an auto-repeat of a held Alt+Enter (the key
        // was already down, KF_REPEAT) is swallowed.
        if (!key_flag(lparam, KF_REPEAT) && is_active(w)) ++w.pending.full_screen_requests;
        return;
    }
    // Alt with a key is the window's business and queues nothing. F10 comes
    // as a system key without Alt: it goes on as any key (F10 alone queues
    // nothing, Shift+F10 and Ctrl+F10 do).
    if (message == WM_SYSKEYDOWN && (stroke.modifiers & (mod_left_alt | mod_right_alt)) != 0) return;
    if (const std::int32_t special = special_code(vk, lparam)) {
        for (int i = repeat_count(lparam); i > 0; --i) add_key(w.pending, special);
    }
}

// A typed UTF-16 unit as a code page 437 byte: units above 255 are not
// queued, a character the page lacks is '?'.
void char_message(Backend& w, WPARAM unit, LPARAM lparam) {
    if (unit > 0xFF) return;
    const wchar_t text = wchar_t(unit);
    char byte = 0;
    BOOL defaulted = FALSE;
    if (WideCharToMultiByte(oem_code_page, WC_NO_BEST_FIT_CHARS, &text, 1, &byte, 1, "?", &defaulted) != 1) byte = '?';
    for (int i = repeat_count(lparam); i > 0; --i) add_key(w.pending, static_cast<unsigned char>(byte));
}

LRESULT handle_message(Backend& w, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            // The close button and the window menu's Close: the scene decides.
            add_key(w.pending, close_key_code);
            return 0;
        case WM_SYSCOMMAND:
            switch (wparam & system_command_mask) {
                case SC_KEYMENU:  // Alt or F10 alone would open the window menu's keyboard mode
                case SC_SCREENSAVE:
                case SC_MONITORPOWER:
                    return 0;
                case SC_MAXIMIZE:
                    // Full screen takes the place of a maximised window; the
                    // window itself is never maximised this way.
                    if (is_active(w) && !w.full_screen) ++w.pending.full_screen_requests;
                    return 0;
                default:
                    break;
            }
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // System keys never reach DefWindowProcW: that is what would turn
            // Alt+F4 into a close and Alt or F10 into the menu.
            key_message(w, message, wparam, lparam);
            return 0;
        case WM_CHAR:
            char_message(w, wparam, lparam);
            return 0;
        case WM_SYSCHAR:
        case WM_SYSDEADCHAR:
            return 0;
        case WM_SETFOCUS:
            w.focused = true;
            return 0;
        case WM_KILLFOCUS:
            w.focused = false;
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wparam) == WA_INACTIVE) w.focused = false;
            if (HIWORD(wparam) != 0) w.minimised = true;
            break;
        case WM_SIZE:
            if (wparam == SIZE_MINIMIZED) {
                w.minimised = true;
            } else {
                w.minimised = false;
                follow_client_size(w);
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case WM_DPICHANGED: {
            // The window has come to a monitor of another DPI, or the
            // monitor's DPI has changed. Windows suggests the old size scaled
            // by the change; the picture takes the rule's whole-number scale
            // instead, centred on the monitor the suggested place lies on,
            // or covers that monitor in full screen.
            w.dpi = LOWORD(wparam) != 0 ? LOWORD(wparam) : default_dpi;
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            const HMONITOR monitor =
                suggested != nullptr ? MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST) : monitor_of(window);
            place_on(w, monitor, SWP_NOZORDER | SWP_NOACTIVATE);
            // A new scale in an unchanged size brings no WM_SIZE.
            follow_client_size(w);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel, bars included
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (w.frame != nullptr) {
                draw_whole(w, dc);
            } else {
                // Nothing presented yet: black, as the frame buffer starts.
                FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            }
            EndPaint(window, &paint);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Backend& w = win();
    if (w.window == nullptr || window != w.window) return DefWindowProcW(window, message, wparam, lparam);
    const LRESULT result = handle_message(w, window, message, wparam, lparam);
    note_activation(w);
    return result;
}

bool register_class(Backend& w, std::string& reason) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = window_procedure;
    wc.hInstance = w.instance;
    wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = class_name;
    if (RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
    reason = last_error("cannot register the window class");
    return false;
}

// The window at its place, windowed or covering the primary monitor, not yet
// shown, at the system's DPI.
HWND create_window(Backend& w, const std::wstring& title, bool full_screen) {
    w.dpi = window_dpi(nullptr);
    const RECT work = monitor_info(monitor_of(nullptr)).rcWork;
    RECT frame = centred(windowed_size(w, work), work);
    DWORD style = windowed_style;
    if (full_screen) {
        frame = monitor_info(monitor_of(nullptr)).rcMonitor;
        style = full_screen_style;
    }
    w.full_screen = full_screen;
    // The procedure knows its window only once CreateWindowExW returns;
    // messages sent before then go to DefWindowProcW.
    return CreateWindowExW(0, class_name, title.c_str(), style, frame.left, frame.top, width_of(frame),
                           height_of(frame), nullptr, nullptr, w.instance, nullptr);
}

// The window's place once it exists: the DPI and the work area are those of
// the monitor it opened on, which need not be the system's.
void place_new_window(Backend& w) {
    w.dpi = window_dpi(w.window);
    place_on(w, monitor_of(w.window), SWP_NOZORDER | SWP_NOACTIVATE);
}

void switch_full_screen(Backend& w) {
    const bool to_full_screen = !w.full_screen;
    const HMONITOR monitor = monitor_of(w.window);
    w.full_screen = to_full_screen;
    if (IsIconic(w.window) || IsZoomed(w.window)) ShowWindow(w.window, SW_RESTORE);
    SetWindowLongPtrW(w.window, GWL_STYLE, LONG_PTR((to_full_screen ? full_screen_style : windowed_style) | WS_VISIBLE));
    // HWND_TOP (move_window's), never HWND_TOPMOST: other windows may still come in front.
    place_on(w, monitor, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    follow_client_size(w);
    InvalidateRect(w.window, nullptr, FALSE);
    SetForegroundWindow(w.window);
    // The display thread counts the window as active after a switch: that
    // rule is its own. This backend's view of activation, which lets Alt+Enter
    // through and keeps the held keys, only follows it, without reporting a
    // change; a focus message that arrives later then changes nothing.
    w.focused = true;
    w.minimised = false;
    w.reported_active = true;
}

bool make_frame_memory(Backend& w) {
    if (w.memory != nullptr) return true;
    BITMAPINFO whole = w.bands;
    whole.bmiHeader.biHeight = -window_height;  // top-down, as the frame buffer
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &whole, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr || bits == nullptr) return false;
    HDC memory_dc = CreateCompatibleDC(nullptr);
    if (memory_dc == nullptr) {
        DeleteObject(section);
        return false;
    }
    SelectObject(memory_dc, section);
    w.memory_dc = memory_dc;
    w.memory = static_cast<Pixel*>(bits);
    return true;
}

void shut_down(Backend& w) {
    if (w.window != nullptr) {
        HWND window = w.window;
        w.window = nullptr;
        DestroyWindow(window);
    }
    w.dc = nullptr;
    w.frame = nullptr;
    if (w.memory != nullptr) GdiFlush();
    UnregisterClassW(class_name, w.instance);
}

}  // namespace

bool window_open(const char* title, std::string& reason) {
    Backend& w = win();
    w.instance = GetModuleHandleW(nullptr);
    w.frame = nullptr;
    w.pending = WindowEvents{};
    w.held.fill(0);
    w.held_e0.fill(0);
    w.focused = w.minimised = w.reported_active = false;
    w.bands.bmiHeader = BITMAPINFOHEADER{};
    w.bands.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    w.bands.bmiHeader.biWidth = window_width;
    w.bands.bmiHeader.biPlanes = 1;
    w.bands.bmiHeader.biBitCount = 32;
    w.bands.bmiHeader.biCompression = BI_RGB;
    if (!register_class(w, reason)) return false;
    const std::wstring wide_title = wide(title);
    HWND window = create_window(w, wide_title, false);
    if (window == nullptr) {
        const std::string window_failure = last_error("no window");
        window = create_window(w, wide_title, true);
        if (window == nullptr) {
            reason = window_failure + " and " + last_error("no full screen");
            shut_down(w);
            return false;
        }
    }
    w.window = window;
    place_new_window(w);
    w.dc = GetDC(window);
    SetStretchBltMode(w.dc, COLORONCOLOR);
    // Without the DIB section the frame stays the display's own and is
    // handed over line by line.
    make_frame_memory(w);
    follow_client_size(w);
    // The pause between passes needs the system's 1 ms timer tick.
    w.timer_period = timeBeginPeriod(timer_tick_ms) == TIMERR_NOERROR;
    // No screen saver and no display sleep while the window is open. The
    // execution state alone keeps the display awake but does not hold off the
    // saver, so the desktop's saver setting is switched off as well, for this
    // session only (not written to the user's profile), and put back by
    // window_restore_screen_saver.
    BOOL saver_active = FALSE;
    w.saver_switched_off = SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &saver_active, 0) && saver_active &&
                           SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    return true;
}

void window_show() {
    Backend& w = win();
    HWND window = w.window;
    if (window == nullptr) return;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);
    w.focused = GetFocus() == window;
    w.minimised = IsIconic(window) != FALSE;
    note_activation(w);
}

// The window's device context takes the lines at once: nothing waits to be
// shown later.
bool window_present(const Pixel* frame, int first, int last) {
    Backend& w = win();
    if (w.window == nullptr || w.dc == nullptr) return true;  // nothing to show it in, now or later
    w.frame = frame;
    if (scaled(w)) {
        draw_lines(w, w.dc, 0, window_height - 1);
    } else {
        draw_lines(w, w.dc, first, last);
    }
    return true;
}

Pixel* window_frame_memory() {
    const Backend& w = win();
    return w.window != nullptr ? w.memory : nullptr;
}

bool window_read_keyboard(std::uint8_t* key_state) {
    const Backend& w = win();
    if (w.window == nullptr) return false;
    for (std::size_t code = 0; code < w.held.size(); ++code) key_state[code] = w.held[code] | w.held_e0[code];
    return true;
}

void window_pump_events(WindowEvents& events) {
    Backend& w = win();
    MSG message;
    // Moving the window by its title bar or with the window menu runs the
    // system's own loop inside DispatchMessageW; the display lock stays held
    // until it ends, as it must while the window is not answering the scene.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A special key queues its code from WM_KEYDOWN; the character
        // TranslateMessage would make of it as well (Shift+Tab's 9) is not made.
        const bool special = message.message == WM_KEYDOWN && message.hwnd == w.window &&
                             special_code(message.wParam, message.lParam) != 0;
        if (!special) TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A maximise that comes as no SC_MAXIMIZE (another program's ShowWindow,
    // a window-management tool) leaves the window maximised: full screen
    // takes its place too, once the window is active, as for the maximise
    // button. Looked at after all the messages, as the activation may come
    // after the new size; the switch restores the window, so it asks once.
    if (IsZoomed(w.window) && !w.full_screen && is_active(w) && w.pending.full_screen_requests == 0) {
        ++w.pending.full_screen_requests;
    }
    for (int i = 0; i < w.pending.key_count; ++i) add_key(events, w.pending.keys[std::size_t(i)]);
    events.activation_changed = events.activation_changed || w.pending.activation_changed;
    events.full_screen_requests += w.pending.full_screen_requests;
    events.repaint = events.repaint || w.pending.repaint;
    events.active = is_active(w);
    w.pending = WindowEvents{};
}

void window_switch_full_screen() {
    Backend& w = win();
    if (w.window != nullptr) switch_full_screen(w);
}

bool window_leave_full_screen() {
    Backend& w = win();
    if (w.window == nullptr || !w.full_screen) return false;
    switch_full_screen(w);
    return true;
}

void window_destroy() { shut_down(win()); }

void window_restore_screen_saver() {
    Backend& w = win();
    if (w.saver_switched_off) {
        SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
        // Reading the setting back makes sure the change has left the process
        // before it ends: Wine passes it on to the X server's saver in a
        // request it sends only with the next one.
        BOOL saver_active = FALSE;
        SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &saver_active, 0);
    }
    w.saver_switched_off = false;
    SetThreadExecutionState(ES_CONTINUOUS);
}

void window_quit() {
    Backend& w = win();
    if (w.timer_period) timeEndPeriod(timer_tick_ms);
    w.timer_period = false;
}
