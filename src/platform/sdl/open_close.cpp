// Opening and closing the SDL window backend, and its one record.
#include <SDL.h>

#include <string>

#include "sdl/backend.h"

namespace {

void tear_down() {
    Backend& b = backend();
    stop_presenting();
    b.x11 = {};
    b.window.reset();
}

// The window, not yet shown, with the way of presenting that suits where it runs.
bool set_up(const char* title, bool full_screen, std::string& reason) {
    if (create_window(title, full_screen) && start_presenting()) return true;
    reason = SDL_GetError();
    tear_down();
    return false;
}

}  // namespace

Backend& backend() {
    static Backend* instance = new Backend;
    return *instance;
}

bool window_open(const char* title, std::string& reason) {
    set_hints();
    if (!start_video(reason)) return false;
    Backend& b = backend();
    b.cursor.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
    if (b.cursor) SDL_SetCursor(b.cursor.get());
    // Off while the window is open, whatever SDL's environment variable says;
    // window_restore_screen_saver puts the desktop's own setting back.
    SDL_DisableScreenSaver();
    std::string window_failure;
    if (set_up(title, false, window_failure) || set_up(title, true, reason)) return true;
    reason = "no window (" + window_failure + ") and no full screen (" + reason + ")";
    b.cursor.reset();
    SDL_Quit();
    return false;
}

void window_destroy() {
    tear_down();
    backend().cursor.reset();
}

void window_restore_screen_saver() { SDL_EnableScreenSaver(); }

void window_quit() { SDL_Quit(); }
