// The key path of the real program without the scene: opens the display as
// the scene does, then every 18 ms prints each key read_key gives, as its
// byte values ("key 255 72"), and each change of key_down(57) ("space 1",
// "space 0") and of key_down(29), Ctrl ("ctrl 1", "ctrl 0"), one line each.
// Ends after two ESC in a row, or by a signal.
#include <cstdio>
#include <string>

#include "platform.h"

int main() {
    if (open_screen(800, 600, 32, 0, 0, 0) != 0) {
        std::fprintf(stderr, "key_probe: %s\n", display_error());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    struct Watched {
        int code;
        const char* name;
        bool down;
    };
    Watched watched[] = {{57, "space", false}, {29, "ctrl", false}};
    int escapes = 0;
    for (;;) {
        for (std::string key = read_key(); !key.empty(); key = read_key()) {
            std::string line = "key";
            for (const char byte : key) line += " " + std::to_string(static_cast<unsigned char>(byte));
            std::printf("%s\n", line.c_str());
            escapes = key == "\x1b" ? escapes + 1 : 0;
        }
        for (Watched& w : watched) {
            if (key_down(w.code) != w.down) {
                w.down = !w.down;
                std::printf("%s %d\n", w.name, w.down ? 1 : 0);
            }
        }
        std::fflush(stdout);
        if (escapes >= 2) end_program(0);
        sleep_ms(18);
    }
}
