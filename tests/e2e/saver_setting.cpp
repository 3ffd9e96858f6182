// The desktop's screen-saver setting for the program tests under Windows:
// prints 1 when the saver is on and 0 when it is off, or, given 0 or 1,
// sets it for this session. Exits 1 when the system refuses.
//
// Under Wine the setting is the X server's saver, which a process reaches
// only once it has a window; and a change goes out with the next request, so
// the setting is read back after it is set.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (argc > 1 && !SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, argv[1][0] == '1', nullptr, 0)) return 1;
    BOOL active = FALSE;
    if (!SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) return 1;
    if (argc == 1) std::printf("%d\n", active ? 1 : 0);
    if (window != nullptr) DestroyWindow(window);
    return 0;
}
