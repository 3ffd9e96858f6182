// Starting SDL's video (hints, SDL_Init in the C locale, the driver) and
// choosing the way of presenting for the window.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sdl/backend.h"
#include "sdl/video_drivers.h"
#include "sdl/wayland_buffers.h"
#include "sdl/wayland_seat.h"

namespace {

// SDL_Init in the C locale. SDL's X11 driver opens an X input method there
// in the environment's locale, and in a UTF-8 locale that parses the
// locale's whole compose table: about 25 ms, a third of the time from start
// to the first frame. The program reads keys, not composed text (a dead key
// and a letter arrive as the same keys either way), and the C locale has no
// compose table. The scene's thread waits for the window meanwhile, so no
// other thread of the program reads the environment while it is changed.
int init_video_in_c_locale() {
    const char* outer = std::getenv("LC_ALL");
    const std::optional<std::string> saved = outer ? std::optional<std::string>(outer) : std::nullopt;
    setenv("LC_ALL", "C", 1);
    const int result = SDL_Init(SDL_INIT_VIDEO);
    if (saved) {
        setenv("LC_ALL", saved->c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
    return result;
}

bool driver_is(const char* driver, const char* name) {
    return driver != nullptr && std::strcmp(driver, name) == 0;
}

bool render_driver_forced() {
    const char* forced = std::getenv("SDL_RENDER_DRIVER");
    return forced != nullptr && *forced != 0;
}

bool gl_is_software() {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned gl_renderer = 0x1F01;
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr) return true;
    const auto* name = reinterpret_cast<const char*>(get_string(gl_renderer));
    if (name == nullptr) return true;
    for (const char* software : {"llvmpipe", "softpipe", "Software", "swrast", "SWR"}) {
        if (std::strstr(name, software) != nullptr) return true;
    }
    return false;
}

// The renderer that presents. Where a GPU does the work, SDL's accelerated
// (OpenGL) renderer: presenting and the full-screen scaling cost the CPU next
// to nothing. Without one (Xvfb, remote X, no GPU) OpenGL is Mesa's software
// rasterizer: its context takes about 90 ms to start, and under Xvfb the
// whole program then needs about 18% of a core windowed and 29% in full
// screen, against 3.5% and 7% with the software renderer's X11
// shared-memory path. There the software renderer presents. An
// SDL_RENDER_DRIVER in the environment chooses instead.
RendererHandle create_renderer(SDL_Window* window) {
    if (render_driver_forced()) return RendererHandle(SDL_CreateRenderer(window, -1, 0));
    if (driver_is(SDL_GetCurrentVideoDriver(), "wayland") || x_server_has_gpu()) {
        RendererHandle accelerated(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
        SDL_RendererInfo info{};
        if (accelerated && SDL_GetRendererInfo(accelerated.get(), &info) == 0 &&
            std::strcmp(info.name, "software") != 0 && !gl_is_software()) {
            return accelerated;
        }
    }
    return RendererHandle(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
}

// Wayland's buffers on the window's surface, where nothing speaks for the renderer.
bool open_wayland_buffers(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (render_driver_forced() || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_WAYLAND) {
        return false;
    }
    return wayland::open_buffers(info.info.wl.display, info.info.wl.surface);
}

}  // namespace

ChooseVideoDrivers choose_video_drivers = desktop_video_drivers;

void set_hints() {
    // Hints, all before SDL_Init:
    // - Closing the window never ends the program: the close request becomes
    //   the close key in the queue and the scene decides.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // - Ctrl+C and SIGTERM must end the process as they do any program, not
    //   turn into quit events that nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // - Presenting never waits for the retrace: the scene paces itself.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // - Full screen keeps showing when another window takes the focus; the
    //   scene runs on either way.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The screen saver is switched off by window_open itself, whatever
    // SDL_VIDEO_ALLOW_SCREENSAVER says, and window_restore_screen_saver lifts that.
}

// Each driver is asked for by name, and only where its variable is set, so
// that SDL never tries a console driver here and libwayland prints no
// complaint of its own. A compositor that starts the program may hand it a
// connected socket instead of a name (WAYLAND_SOCKET), with or without
// WAYLAND_DISPLAY beside it. libwayland spends that socket on the first
// connection made: it closes it when that connection ends and drops the
// variable, so the seat check's connection would leave SDL none, or another
// compositor's by name. Nor can the check share the socket (a duplicate of it
// is the same client to the compositor, which keeps the check's objects and
// would take SDL's as clashing with them): the socket is SDL's, unasked.
bool desktop_video_drivers(std::vector<VideoDriver>& drivers, std::string& reason) {
    const char* display_name = std::getenv("DISPLAY");
    const char* wayland_name = std::getenv("WAYLAND_DISPLAY");
    const char* wayland_socket = std::getenv("WAYLAND_SOCKET");
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    const bool have_x = display_name != nullptr && *display_name != 0;
    const bool have_socket = wayland_socket != nullptr && *wayland_socket != 0;
    const bool have_wayland = have_socket || (wayland_name != nullptr && *wayland_name != 0);
    if (!have_x && !have_wayland) {
        reason = "no X server or Wayland compositor to connect to (DISPLAY and WAYLAND_DISPLAY are unset)";
        return false;
    }
    if (have_x) drivers.push_back({"x11", "the X server \"" + std::string(display_name) + "\"", ""});
    if (have_socket) {
        drivers.push_back({"wayland", "the Wayland compositor of socket " + std::string(wayland_socket), ""});
    } else if (have_wayland) {
        VideoDriver wayland{"wayland", "the Wayland compositor \"" + std::string(wayland_name) + "\"", ""};
        if (wayland_name[0] != '/' && (runtime_dir == nullptr || *runtime_dir == 0)) {
            wayland.left_out = "XDG_RUNTIME_DIR is unset";
        } else if (!wayland::compositor_has_seat(wayland_name)) {
            wayland.left_out = "it offers no seat, so no keyboard could reach the window";
        }
        drivers.push_back(wayland);
    }
    return true;
}

// SDL video on the drivers choose_video_drivers names. Without X11 or
// Wayland SDL quietly falls back to its offscreen or dummy driver, where no
// window would ever show: that counts as no display unless it was asked for.
bool start_video(std::string& reason) {
    std::vector<VideoDriver> drivers;
    if (!choose_video_drivers(drivers, reason)) return false;
    std::string failures;
    auto note = [&failures](const VideoDriver& driver, const std::string& failure) {
        failures += (failures.empty() ? "" : "; ") + driver.display + ": " + failure;
    };
    for (const VideoDriver& driver : drivers) {
        if (!driver.left_out.empty()) {
            note(driver, driver.left_out);
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.name);
        // On X11 the window surface is the server's shared-memory image; the
        // OpenGL-backed one would re-create the shown window and costs ten
        // times as much without a GPU. Wayland has no other window surface.
        if (driver_is(driver.name, "x11")) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        } else {
            SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        }
        if (init_video_in_c_locale() == 0) {
            // An SDL_VIDEODRIVER in the environment wins over the driver asked for.
            const char* chosen = SDL_GetCurrentVideoDriver();
            if (driver_is(chosen, "x11") || driver_is(chosen, "wayland") || driver_is(chosen, driver.name)) {
                return true;
            }
            reason = std::string("SDL offers only its \"") + (chosen ? chosen : "?") +
                     "\" video driver, which shows no window";
            SDL_Quit();
            return false;
        }
        note(driver, SDL_GetError());
    }
    reason = "cannot connect to " + failures;
    return false;
}

bool on_x11() { return driver_is(SDL_GetCurrentVideoDriver(), "x11"); }

// The way of presenting that suits where the window runs.
bool start_presenting() {
    Backend& b = backend();
    Present& p = b.present;
    SDL_Window* window = b.window.get();
    p.surface = nullptr;
    p.bars_to_paint = true;
    p.surface_renewing = true;
    p.placed_width = p.placed_height = 0;
    if (on_x11() && !render_driver_forced() && !x_server_has_gpu() &&
        surface_takes_frame_pixels(SDL_GetWindowSurface(window))) {
        p.path = PresentPath::window_surface;
        return true;
    }
    if (open_wayland_buffers(window)) {
        p.path = PresentPath::wayland_buffers;
        return true;
    }
    p.path = PresentPath::renderer;
    p.renderer = create_renderer(window);
    if (!p.renderer) return false;
    // SDL's OpenGL renderer makes the X window anew, without the properties
    // the window had been given: they go onto the new one.
    adopt_x_window();
    p.texture.reset(SDL_CreateTexture(p.renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      window_width, window_height));
    if (!p.texture) return false;
    // The top byte of a pixel is never shown.
    SDL_SetTextureBlendMode(p.texture.get(), SDL_BLENDMODE_NONE);
    // Scaled (a window at scale 2 or more, full screen) by the nearest
    // pixel, whatever SDL_HINT_RENDER_SCALE_QUALITY says: a picture pixel
    // stays a uniform block rather than a blur.
    SDL_SetTextureScaleMode(p.texture.get(), SDL_ScaleModeNearest);
    SDL_RenderSetLogicalSize(p.renderer.get(), window_width, window_height);
    return true;
}

void stop_presenting() {
    Present& p = backend().present;
    p.texture.reset();
    p.renderer.reset();
    p.surface = nullptr;
    if (p.path == PresentPath::wayland_buffers) wayland::close_buffers();
    p.path = PresentPath::renderer;
}
