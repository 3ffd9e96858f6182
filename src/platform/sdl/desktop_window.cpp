// The window on the desktop: made, given its properties, scaled to the
// desktop, centred, kept at its size, shown, and switched to full screen and
// back.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <utility>

#include "sdl/backend.h"
#include "sdl/x11_window.h"

namespace {

// On X11, on every X window SDL makes for the window (SDL's OpenGL renderer
// makes it anew, without them), and again where SDL rewrites the Motif hints
// (a border put back): Motif hints for the buttons and no sizing border (see
// x11_window.h); the window is "resizable" to SDL only so that its size
// hints leave room for the maximise button, with 800x600 as its minimum. A
// black background, so that between the map and the first present the
// window shows black. Elsewhere show() keeps the window at a fixed size.
void set_window_properties() {
    Backend& b = backend();
    if (b.x11.display == nullptr) return;
    SDL_SetWindowMinimumSize(b.window.get(), windowed_width(), windowed_height());
    x11::set_window_functions(b.x11.display, b.x11.window, b.desktop.manager_needs_resize);
    x11::set_black_background(b.x11.display, b.x11.window);
}

// Centres the whole frame on the work area of the screen that holds the
// window: the drawing area by itself where there is no decoration (yet).
std::array<int, 4> window_borders(SDL_Window* window) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return {};
    return {top, left, bottom, right};
}

// `borders` (top, left, bottom, right) as SDL will know them once the window
// is mapped; before that SDL places the frame where asked.
void centre_window(const std::array<int, 4>& borders, bool mapped) {
    Backend& b = backend();
    SDL_Window* window = b.window.get();
    b.desktop.centred_borders = borders;
    const auto [top, left, bottom, right] = borders;
    SDL_Rect area{};
    const int screen = std::max(SDL_GetWindowDisplayIndex(window), 0);
    if (SDL_GetDisplayUsableBounds(screen, &area) != 0) return;
    const int frame_x = area.x + (area.w - (windowed_width() + left + right)) / 2;
    const int frame_y = area.y + (area.h - (windowed_height() + top + bottom)) / 2;
    if (b.x11.display != nullptr) {
        // The frame's place, as a window manager reads a client's request.
        x11::request_position(b.x11.display, b.x11.window, frame_x, frame_y);
    } else {
        SDL_SetWindowPosition(window, frame_x + (mapped ? left : 0), frame_y + (mapped ? top : 0));
    }
}

void centre_window() { centre_window(window_borders(backend().window.get()), true); }

// Before the map, on X11: the scale at which the window shows the picture,
// the desktop's own as far as the window with its decoration (left, right,
// top, bottom) fits the work area (window_scale), and the window's size and
// minimum at it. At 1 the window stays as it was made.
void choose_window_scale(const int extents[4]) {
    Backend& b = backend();
    SDL_Window* window = b.window.get();
    SDL_Rect area{};
    const int screen = std::max(SDL_GetWindowDisplayIndex(window), 0);
    if (b.x11.display == nullptr || SDL_GetDisplayUsableBounds(screen, &area) != 0) return;
    b.desktop.scale = window_scale(window_width, window_height, x11::desktop_scale(b.x11.display), area.w, area.h,
                                   extents[0] + extents[1], extents[2] + extents[3]);
    if (b.desktop.scale == 1) return;
    SDL_SetWindowMinimumSize(window, windowed_width(), windowed_height());
    SDL_SetWindowSize(window, windowed_width(), windowed_height());
    surface_will_change();
}

// Before the map: centred with the decoration the window manager says it
// will add, or as the drawing area alone.
void centre_unmapped_window() {
    const X11Window& x = backend().x11;
    int extents[4] = {0, 0, 0, 0};  // left, right, top, bottom
    if (x.display != nullptr) x11::frame_extents_before_map(x.display, x.window, extents);
    choose_window_scale(extents);
    centre_window({extents[2], extents[0], extents[3], extents[1]}, false);
}

// Once mapped: a manager that offers maximise only to a window it may resize
// (openbox) gets the resize function too. It may then resize the window, which
// asks for 800x600 again at once (see SDL_WINDOWEVENT_SIZE_CHANGED).
void insist_on_maximise() {
    Backend& b = backend();
    if (b.desktop.manager_needs_resize || b.x11.display == nullptr) return;
    if (!x11::maximise_refused(b.x11.display, b.x11.window)) return;
    b.desktop.manager_needs_resize = true;
    x11::set_window_functions(b.x11.display, b.x11.window, true);
}

bool window_manager_has_full_screen() {
    const X11Window& x = backend().x11;
    if (x.display == nullptr) return true;  // the compositor's business
    const x11::WindowManager manager = x11::window_manager(x.display);
    if (manager == x11::WindowManager::none) {
        // SDL places the window by the frame extents it last read (the X
        // window goes to the place asked for less the frame's left and top),
        // and a manager that has exited leaves its own behind on a window it
        // no longer frames: the window would land that far up and left of
        // the screen's corner. The window says it has no frame, and SDL
        // reads that from the property's event before anything is placed.
        x11::forget_frame(x.display, x.window);
        SDL_PumpEvents();
    }
    return manager == x11::WindowManager::with_full_screen;
}

// Between the window and full screen of the desktop's own mode, where the
// picture is scaled to fit with black bars; back in the window it is 800x600
// and centred again.
void switch_full_screen() {
    Backend& b = backend();
    SDL_Window* window = b.window.get();
    ScreenMode& mode = b.desktop.mode;
    const bool to_full_screen = mode == ScreenMode::windowed;
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0) SDL_RestoreWindow(window);
    if (mode == ScreenMode::full_screen_by_hand || (to_full_screen && !window_manager_has_full_screen())) {
        // By hand: the window itself covers the screen, or is the centred
        // 800x600 window again.
        SDL_Rect screen{};
        const int index = std::max(SDL_GetWindowDisplayIndex(window), 0);
        if (to_full_screen && SDL_GetDisplayBounds(index, &screen) == 0) {
            SDL_SetWindowBordered(window, SDL_FALSE);
            SDL_SetWindowPosition(window, screen.x, screen.y);
            SDL_SetWindowSize(window, screen.w, screen.h);
            SDL_RaiseWindow(window);
            mode = ScreenMode::full_screen_by_hand;
        } else if (!to_full_screen) {
            SDL_SetWindowSize(window, windowed_width(), windowed_height());
            SDL_SetWindowBordered(window, SDL_TRUE);
            set_window_properties();
            mode = ScreenMode::windowed;
        }
    } else if (SDL_SetWindowFullscreen(window, to_full_screen ? Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u) == 0) {
        mode = to_full_screen ? ScreenMode::full_screen : ScreenMode::windowed;
    } else {
        SDL_SetWindowFullscreen(window, mode != ScreenMode::windowed ? Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
    }
    if (mode == ScreenMode::windowed) {
        SDL_SetWindowSize(window, windowed_width(), windowed_height());
        centre_window();
    }
    surface_will_change();
    // The display thread counts the window as active after a switch; the rule
    // is its own (window.h). This view, which lets Alt+Enter through, only
    // follows it, so a focus event that comes later is no change.
    b.activation.focused = true;
    b.activation.minimised = false;
}

}  // namespace

bool create_window(const char* title, bool full_screen) {
    Backend& b = backend();
    const Uint32 flags = SDL_WINDOW_HIDDEN | (on_x11() ? Uint32(SDL_WINDOW_RESIZABLE) : 0u) |
                         (full_screen ? Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
    b.window.reset(SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_width,
                                    window_height, flags));
    b.desktop.mode = full_screen ? ScreenMode::full_screen : ScreenMode::windowed;
    if (!b.window) return false;
    adopt_x_window();
    return true;
}

void adopt_x_window() {
    Backend& b = backend();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    b.x11 = {};
    if (b.window && SDL_GetWindowWMInfo(b.window.get(), &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        b.x11 = {info.info.x11.display, info.info.x11.window};
    }
    set_window_properties();
}

bool x_server_has_gpu() {
    const X11Window& x = backend().x11;
    return x.display != nullptr && x11::has_gpu(x.display);
}

void keep_window_size() {
    Backend& b = backend();
    int width = 0, height = 0;
    if (b.desktop.mode != ScreenMode::windowed || !b.window || b.x11.display == nullptr) return;
    SDL_GetWindowSize(b.window.get(), &width, &height);
    if (width == windowed_width() && height == windowed_height()) {
        b.desktop.passes_off_size = 0;
        return;
    }
    if (++b.desktop.passes_off_size < window_size_wanted) return;
    b.desktop.passes_off_size = 0;
    x11::request_size(b.x11.display, b.x11.window, windowed_width(), windowed_height());
}

int windowed_width() { return window_width * backend().desktop.scale; }

int windowed_height() { return window_height * backend().desktop.scale; }

// Centres the window again when SDL learns of a decoration other than the
// one it was centred with (a manager that did not say in advance).
void follow_decoration() {
    Backend& b = backend();
    if (b.desktop.mode != ScreenMode::windowed || !b.window) return;
    const std::array<int, 4> borders = window_borders(b.window.get());
    if (borders != std::array<int, 4>{} && borders != b.desktop.centred_borders) centre_window();
}

// Once mapped; the first time, raised if window_show could not raise it.
void window_mapped() {
    Backend& b = backend();
    insist_on_maximise();
    if (b.window && std::exchange(b.desktop.raise_when_mapped, false)) SDL_RaiseWindow(b.window.get());
}

// Centred, shown over a black background and raised. Where the window manager
// decorates the window, the wait for its frame extents comes first. The scene
// loads its pictures meanwhile (window_show runs beside it), which is why the
// centring waits until here rather than coming with the window's properties.
void window_show() {
    Backend& b = backend();
    SDL_Window* window = b.window.get();
    if (b.desktop.mode == ScreenMode::windowed) centre_unmapped_window();
    // On X11 SDL_ShowWindow waits for the map however long the window manager
    // takes, and one that puts the window on a workspace nobody looks at maps
    // it only when that is shown: every display pass, and the keys with them,
    // would wait as long. The window is mapped here instead, and SDL is asked
    // to show it only where the map is done already (nothing to wait for);
    // otherwise (after a short wait) SDL learns of the map from the server's
    // notice, and the exposure that comes with it paints the picture. SDL raises and
    // activates only a window it knows as shown: that waits for the map too.
    if (b.x11.display == nullptr || x11::map_window(b.x11.display, b.x11.window)) {
        SDL_ShowWindow(window);
        // Dressed at once, before the first picture, rather than at the next
        // pass's notice of the map: a frame redrawn after the window showed
        // black would move under the user's eyes.
        if (b.x11.display != nullptr) window_mapped();
    } else {
        b.desktop.raise_when_mapped = true;
    }
    if (!on_x11()) {
        // Minimum equal to maximum, sent before the first picture maps the
        // window: a tiling compositor then floats it at its own size.
        SDL_SetWindowMinimumSize(window, window_width, window_height);
        SDL_SetWindowMaximumSize(window, window_width, window_height);
    }
    SDL_RaiseWindow(window);
    const Uint32 state = SDL_GetWindowFlags(window);
    b.activation.focused = (state & SDL_WINDOW_INPUT_FOCUS) != 0;
    b.activation.minimised = (state & SDL_WINDOW_MINIMIZED) != 0;
    b.activation.shown = (state & SDL_WINDOW_SHOWN) != 0;
}

void window_switch_full_screen() {
    if (backend().window) switch_full_screen();
}

bool window_leave_full_screen() {
    Backend& b = backend();
    if (b.desktop.mode == ScreenMode::windowed || !b.window) return false;
    if (b.desktop.mode == ScreenMode::full_screen_by_hand) {
        switch_full_screen();
    } else {
        SDL_SetWindowFullscreen(b.window.get(), 0);
        b.desktop.mode = ScreenMode::windowed;
    }
    return true;
}
