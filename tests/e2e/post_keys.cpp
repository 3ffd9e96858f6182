// Posts key messages to the key probe's window that a real keyboard gives
// only now and then, so the Wine test can count on them:
//   post_keys              auto-repeats merged into one message, as Windows
//                          does when a program has not taken them in time:
//                          WM_CHAR 'a' with a repeat count of 3, then F1
//                          pressed with a count of 2 and released;
//   post_keys alt-enter-held  Alt+Enter pressed, then held through three
//                          auto-repeats (KF_REPEAT: the key was already down),
//                          then released;
//   post_keys maximise TITLE  the window titled TITLE maximised from outside,
//                          as another program or a window-management tool
//                          does it: ShowWindow, not the window's own menu;
//   post_keys dpi-changed TITLE DPI LEFT TOP RIGHT BOTTOM
//                          WM_DPICHANGED sent to the window titled TITLE, as
//                          Windows sends it when the window comes to a
//                          monitor of another DPI: the new DPI and the
//                          window's suggested place (screen coordinates).
// Exits 1 when the window is not found, 2 for an unknown case, 3 when the
// message could not be made.
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr WORD a_scan = 0x1E, f1_scan = 0x3B, enter_scan = 0x1C;  // set-1 make codes
constexpr int enter_repeats = 3;

// A key message's lParam: repeat count, scan code and the KF_ flags.
LPARAM key_lparam(WORD count, WORD scan, WORD flags) { return LPARAM(MAKELONG(count, scan | flags)); }

constexpr UINT send_timeout_ms = 10000;

// WM_DPICHANGED's lParam points to the suggested place in the receiver's own
// memory (the message is not one the system copies between processes), so
// the rectangle is written into the window's process for the time of the send.
int send_dpi_changed(HWND window, WORD dpi, const RECT& suggested) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process_id);
    if (process == nullptr) return 3;
    void* place = VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    bool sent = place != nullptr && WriteProcessMemory(process, place, &suggested, sizeof suggested, nullptr) &&
                SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(place), SMTO_NORMAL,
                                    send_timeout_ms, nullptr) != 0;
    if (place != nullptr) VirtualFreeEx(process, place, 0, MEM_RELEASE);
    CloseHandle(process);
    return sent ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "maximise") == 0) {
        HWND window = FindWindowA(nullptr, argv[2]);
        if (window == nullptr) return 1;
        ShowWindow(window, SW_MAXIMIZE);
        return 0;
    }
    if (argc == 8 && std::strcmp(argv[1], "dpi-changed") == 0) {
        HWND window = FindWindowA(nullptr, argv[2]);
        if (window == nullptr) return 1;
        const RECT suggested{std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
        return send_dpi_changed(window, WORD(std::atoi(argv[3])), suggested);
    }
    HWND window = FindWindowW(nullptr, L"key_probe");
    if (window == nullptr) return 1;
    if (argc < 2) {
        PostMessageW(window, WM_CHAR, WPARAM('a'), key_lparam(3, a_scan, 0));
        PostMessageW(window, WM_KEYDOWN, WPARAM(VK_F1), key_lparam(2, f1_scan, 0));
        PostMessageW(window, WM_KEYUP, WPARAM(VK_F1), key_lparam(1, f1_scan, KF_REPEAT | KF_UP));
        return 0;
    }
    if (std::strcmp(argv[1], "alt-enter-held") == 0) {
        // Alt is in each message's context (KF_ALTDOWN): posted messages
        // leave the key state as it is.
        PostMessageW(window, WM_SYSKEYDOWN, WPARAM(VK_RETURN), key_lparam(1, enter_scan, KF_ALTDOWN));
        for (int i = 0; i < enter_repeats; ++i) {
            PostMessageW(window, WM_SYSKEYDOWN, WPARAM(VK_RETURN), key_lparam(1, enter_scan, KF_ALTDOWN | KF_REPEAT));
        }
        PostMessageW(window, WM_SYSKEYUP, WPARAM(VK_RETURN),
                     key_lparam(1, enter_scan, KF_ALTDOWN | KF_REPEAT | KF_UP));
        return 0;
    }
    return 2;
}
