// Posts key messages that report auto-repeat to the key probe's window, as
// Windows does when it merges repeats a program has not taken in time:
// WM_CHAR 'a' with a repeat count of 3, then F1 pressed with a count of 2
// and released. Exits 1 when the window is not found.
#include <windows.h>

int main() {
    HWND window = FindWindowW(nullptr, L"key_probe");
    if (window == nullptr) return 1;
    const LPARAM a_scan = LPARAM(0x1E) << 16;
    const LPARAM f1_scan = LPARAM(0x3B) << 16;
    PostMessageW(window, WM_CHAR, WPARAM('a'), a_scan | 3);
    PostMessageW(window, WM_KEYDOWN, WPARAM(VK_F1), f1_scan | 2);
    PostMessageW(window, WM_KEYUP, WPARAM(VK_F1), f1_scan | 1 | (LPARAM(1) << 30) | (LPARAM(1) << 31));
    return 0;
}
