// The desktop's screen-saver setting for the program tests under Windows:
// prints 1 when the saver is on and 0 when it is off, or, given 0 or 1,
// sets it for this session. Exits 1 when the system refuses.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc > 1) return SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, argv[1][0] == '1', nullptr, 0) ? 0 : 1;
    BOOL active = FALSE;
    if (!SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) return 1;
    std::printf("%d\n", active ? 1 : 0);
    return 0;
}
