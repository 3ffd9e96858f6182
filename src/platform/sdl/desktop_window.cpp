// The window on the desktop: made, given its properties, scaled to the
// desktop, centred, kept at its size, shown, and switched to full screen and
// back.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <utility>

#include "sdl/backend.h"
#include "sdl/wayland_buffers.h"
#include "sdl/wayland_outputs.h"
#include "sdl/wayland_toplevel.h"
#include "sdl/x11_window.h"

namespace {

// On X11, on every X window SDL makes for the window (SDL's OpenGL renderer
// makes it anew, without them), and again where SDL rewrites the Motif hints
// (a border put back): Motif hints for the buttons and no sizing border, size
// hints that keep the window at 800x600, and a black background, so that
// between the map and the first present the window shows black. The window
// is "resizable" to SDL so that SDL leaves the size to these hints (it would
// write minimum equal to maximum itself, and again at every switch).
//
// The size hints: minimum equal to maximum (a fixed size), so that a tiling
// manager (i3) floats the window at its size and no manager lets a border
// drag resize it; except under a manager with a maximised state, as every
// one measured (openbox, xfwm4, fluxbox) offers no maximise to a fixed-size
// window: there no maximum and resize steps far larger than any drag (see
// x11_window.h), which keeps both the maximise button (it becomes full
// screen) and a drag that finds no size to grow to. A resize the manager
// makes anyway is undone: the window asks for 800x600 again (see
// keep_window_size). Elsewhere show() keeps the window at a fixed size.
void set_window_properties() {
    Backend& b = backend();
    if (b.x11.display == nullptr) return;
    const x11::SizeRule rule =
        x11::manager_maximises(b.x11.display) ? x11::SizeRule::maximisable : x11::SizeRule::fixed;
    // SDL writes the size hints' minimum and maximum whenever its own
    // minimum changes, and keeps the rest: it goes first, the rule after.
    SDL_SetWindowMinimumSize(b.window.get(), windowed_width(), windowed_height());
    x11::set_size_hints(b.x11.display, b.x11.window, windowed_width(), windowed_height(), rule);
    x11::set_window_functions(b.x11.display, b.x11.window, rule);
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
        b.desktop.centred_frame = {frame_x, frame_y};
        b.desktop.placement_unchecked = mapped && (left != 0 || top != 0);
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
    SDL_SetWindowSize(window, windowed_width(), windowed_height());
    set_window_properties();  // the size hints at the new size
    surface_will_change();
}

// Wayland's buffers: the output that holds the window, SDL's screen of it
// (SDL follows the surface from output to output).
bool wayland_screen(wayland::Screen& screen) {
    Backend& b = backend();
    if (b.present.path != PresentPath::wayland_buffers) return false;
    SDL_Rect bounds{};
    const int index = std::max(SDL_GetWindowDisplayIndex(b.window.get()), 0);
    b.desktop.output_display = index;
    if (SDL_GetDisplayBounds(index, &bounds) != 0) bounds = {};
    return wayland::output_for(index, bounds.w, bounds.h, screen);
}

// Wayland's buffers: the window's scale by the output's, in its device
// pixels. A Wayland client learns nothing of the decoration the compositor
// draws around it, nor of panels: the whole output is the work area. True
// when the window's scale or the output's changed.
bool choose_wayland_window_scale() {
    Desktop& d = backend().desktop;
    wayland::Screen screen;
    d.output_changes = wayland::output_changes();
    if (!wayland_screen(screen)) return false;
    const int scale = window_scale(window_width, window_height, screen.scale, screen.width, screen.height, 0, 0);
    const bool changed = scale != d.scale || screen.scale != d.output_scale;
    d.scale = scale;
    d.output_scale = screen.scale;
    return changed;
}

// On Wayland, whether the program sends the window's size limits itself:
// where the compositor decorates the window. SDL ignores the size a
// compositor configures for a window that is not resizable to it, or
// outside the limits it knows, and a compositor that resizes the window
// anyway (sway's `resize set`) keeps its frame at that size until the window
// commits a size of its own that differs from the last: the window is
// resizable to SDL, with no limits, so that SDL takes the configured size
// and keep_window_size takes the window back to its own. Under libdecor
// (a compositor that leaves the decoration to the window) SDL's limits stay:
// libdecor would offer a resizable window a maximise button and border drags.
bool own_wayland_size_limits() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (on_x11() || SDL_GetWindowWMInfo(backend().window.get(), &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_WAYLAND || SDL_GetHintBoolean(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR, SDL_FALSE)) {
        return false;
    }
    return wayland::compositor_decorates(info.info.wl.display);
}

// The windowed size, fixed: minimum equal to maximum, which a tiling
// compositor takes as a window to float at its own size.
void fix_wayland_window_size() {
    Backend& b = backend();
    SDL_Window* window = b.window.get();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!b.desktop.own_size_limits) {
        SDL_SetWindowMinimumSize(window, windowed_width(), windowed_height());
        SDL_SetWindowMaximumSize(window, windowed_width(), windowed_height());
    } else if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND) {
        wayland::fix_toplevel_size(info.info.wl.xdg_toplevel, windowed_width(), windowed_height());
    }
    b.desktop.size_fixed = true;
    SDL_SetWindowSize(window, windowed_width(), windowed_height());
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
            if (b.x11.display != nullptr) {
                x11::set_size_hints(b.x11.display, b.x11.window, window_width, window_height,
                                    x11::SizeRule::minimum_only);
            }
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
    b.desktop.own_size_limits = own_wayland_size_limits();
    // Before the window has its role (at SDL_ShowWindow): SDL sends no
    // limits of its own yet.
    if (b.desktop.own_size_limits) SDL_SetWindowResizable(b.window.get(), SDL_TRUE);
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

// On Wayland, where the program sends the size limits, SDL takes the size
// the compositor configures (see own_wayland_size_limits): the picture shows
// at it for a few passes, and the window then commits its own size, which
// the frame of a floating window follows. A maximised or full-screen window
// keeps the size it is given, as Wayland requires; SDL drops the size limits
// in full screen, and they are sent again after it.
void keep_window_size() {
    Backend& b = backend();
    SDL_Window* window = b.window.get();
    int width = 0, height = 0;
    if (!window) return;
    if (b.x11.display == nullptr && !on_x11()) {
        if ((SDL_GetWindowFlags(window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0) {
            b.desktop.size_fixed = false;
            return;
        }
        if (b.desktop.mode == ScreenMode::windowed && b.desktop.own_size_limits && !b.desktop.size_fixed) {
            fix_wayland_window_size();
        }
    } else if (b.x11.display == nullptr) {
        return;
    }
    if (b.desktop.mode != ScreenMode::windowed) return;
    SDL_GetWindowSize(window, &width, &height);
    if (width == windowed_width() && height == windowed_height()) {
        b.desktop.passes_off_size = 0;
        return;
    }
    if (++b.desktop.passes_off_size < window_size_wanted) return;
    b.desktop.passes_off_size = 0;
    if (b.x11.display != nullptr) {
        x11::request_size(b.x11.display, b.x11.window, windowed_width(), windowed_height());
    } else {
        SDL_SetWindowSize(window, windowed_width(), windowed_height());
        surface_will_change();
    }
}

bool follow_output_scale() {
    Backend& b = backend();
    if (!b.window || b.present.path != PresentPath::wayland_buffers) return false;
    wayland::read_events();
    const bool moved = std::max(SDL_GetWindowDisplayIndex(b.window.get()), 0) != b.desktop.output_display;
    if ((!moved && wayland::output_changes() == b.desktop.output_changes) || !choose_wayland_window_scale()) {
        return false;
    }
    b.present.placed_width = 0;  // placed again at the new scale
    if (b.desktop.mode == ScreenMode::windowed) fix_wayland_window_size();
    return true;
}

// On Wayland a size the output's scale does not divide is rounded up: the
// picture then has a bar of a pixel or two.
int windowed_width() {
    const Desktop& d = backend().desktop;
    return (window_width * d.scale + d.output_scale - 1) / d.output_scale;
}

int windowed_height() {
    const Desktop& d = backend().desktop;
    return (window_height * d.scale + d.output_scale - 1) / d.output_scale;
}

// Centres the window again when SDL learns of a decoration other than the
// one it was centred with (a manager that did not say in advance).
void follow_decoration() {
    Backend& b = backend();
    if (b.desktop.mode != ScreenMode::windowed || !b.window) return;
    const std::array<int, 4> borders = window_borders(b.window.get());
    if (borders != std::array<int, 4>{} && borders != b.desktop.centred_borders) centre_window();
    if (!b.desktop.placement_unchecked || b.x11.display == nullptr) return;
    // A manager that puts the drawing area, not the frame, where the frame
    // was asked to be (i3 with a floating window, against the window's
    // gravity) is asked for the drawing area's own place, once.
    int x = 0, y = 0;
    SDL_GetWindowPosition(b.window.get(), &x, &y);
    const auto [frame_x, frame_y] = b.desktop.centred_frame;
    if (x != frame_x || y != frame_y) return;
    b.desktop.placement_unchecked = false;
    const auto [top, left, bottom, right] = b.desktop.centred_borders;
    x11::request_position(b.x11.display, b.x11.window, frame_x + left, frame_y + top);
}

// Once mapped: raised if window_show could not raise it.
void window_mapped() {
    Backend& b = backend();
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
    } else {
        b.desktop.raise_when_mapped = true;
    }
    if (!on_x11()) {
        // Sent before the first picture maps the window.
        choose_wayland_window_scale();
        fix_wayland_window_size();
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
