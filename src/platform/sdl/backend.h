// The SDL window backend's own header (X11 and Wayland): its one record, in
// parts, and what its files offer one another. Only src/platform/sdl includes
// it. Every function runs on the display thread, and everything that happens
// goes back to it in WindowEvents.
//
// The files, and which of display/window.h's entry points each holds:
//   open_close.cpp      the record; window_open, window_destroy,
//                       window_restore_screen_saver, window_quit
//   video_start.cpp     hints, SDL's video driver, the way of presenting
//   desktop_window.cpp  the window on the desktop: made, dressed, scaled,
//                       centred, kept at its size, full screen; window_show,
//                       window_switch_full_screen, window_leave_full_screen
//   present.cpp         the three ways of presenting; window_present,
//                       window_frame_memory
//   events.cpp          keys, text, window events, activation;
//                       window_read_keyboard, window_pump_events
#pragma once

#include <SDL.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/placement.h"
#include "display/window.h"

// Xlib's names for a connection and a window, without Xlib's macros in every file.
typedef struct _XDisplay Display;
using XWindowId = unsigned long;

template <auto destroy>
struct SdlDeleter {
    template <typename T>
    void operator()(T* object) const {
        destroy(object);
    }
};
using WindowHandle = std::unique_ptr<SDL_Window, SdlDeleter<SDL_DestroyWindow>>;
using RendererHandle = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_DestroyRenderer>>;
using TextureHandle = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_DestroyTexture>>;
using CursorHandle = std::unique_ptr<SDL_Cursor, SdlDeleter<SDL_FreeCursor>>;

// Presenting goes one of three ways, all without a GPU doing anything in
// software.
enum class PresentPath {
    window_surface,   // X11: the marked lines straight into the window's shared-memory surface
    wayland_buffers,  // Wayland: into shared-memory buffers attached to the window's surface
    renderer,         // where a GPU is at hand: a renderer shows a streaming texture
};

enum class ScreenMode {
    windowed,     // the picture at the window's scale (Desktop::scale), centred
    full_screen,  // SDL's full screen of the desktop's own mode
    // Full screen made by hand: a borderless window over the whole screen,
    // where no window manager (or one without a full-screen state) would
    // carry out SDL's request.
    full_screen_by_hand,
};

// How the picture reaches the screen, and what the next present must redo.
struct Present {
    PresentPath path = PresentPath::renderer;
    RendererHandle renderer;  // the renderer path's
    TextureHandle texture;
    SDL_Surface* surface = nullptr;  // window surface: the one last presented to, owned by SDL
    // Where the picture lands in the target (the window surface or a
    // buffer), and the target's size and the fit it was placed for: placed
    // again when either changes.
    Placement placement{};
    int placed_width = 0, placed_height = 0;
    PictureFit placed_fit = PictureFit::unscaled;
    std::vector<int> source_column;  // scaled: picture column of each target column
    // Window surface: the black bars and the whole picture are painted
    // again at the next present (a new window, an expose, a new size or mode).
    bool bars_to_paint = true;
    // Window surface: SDL makes the surface anew at the next present (the
    // window's size or mode changed), so its memory cannot hold the frame.
    bool surface_renewing = true;
};

// Passes between two requests for the window's size while a manager keeps
// it at another size: the request is repeated, so the window returns to its
// size as soon as the manager allows (a tiling manager never does).
constexpr int window_size_wanted = 10;

// The window on the desktop.
struct Desktop {
    ScreenMode mode = ScreenMode::windowed;
    // The whole-number scale at which the window shows the picture in the
    // screen's device pixels, chosen before the window is shown
    // (window_scale), and on Wayland again when the output's scale changes.
    int scale = 1;
    // Wayland's buffers: the output's scale, device pixels to one of the
    // compositor's logical units, in which SDL sizes the window; 1 elsewhere.
    int output_scale = 1;
    // The outputs' changes (wayland::output_changes()) and SDL's screen of
    // the window when the scale was last chosen.
    unsigned output_changes = 0;
    int output_display = -1;
    // The decoration the window was last centred with: the window manager
    // reports it only after the map, and the window is centred again then.
    std::array<int, 4> centred_borders{};
    // X11: where the frame was asked to be, and whether the window's place
    // is still to be checked against it (see follow_decoration).
    std::array<int, 2> centred_frame{};
    bool placement_unchecked = false;
    int passes_off_size = 0;            // see keep_window_size
    // Wayland: the program sends the window's size limits itself, not SDL
    // (see own_wayland_size_limits), and they are the compositor's since the
    // window last left full screen.
    bool own_size_limits = false;
    bool size_fixed = false;
    bool raise_when_mapped = false;     // see window_show
};

// Activation, followed event by event: focused, not minimised, shown.
struct Activation {
    bool focused = false;
    bool minimised = false;
    bool shown = false;
};

// The keyboard as the latest events left it.
struct Keys {
    unsigned modifiers = 0;           // of the latest key event, for the text it types
    bool drop_text = false;           // the latest key press was a keypad key that types by itself
    bool right_alt_is_altgr = false;  // the layout makes right Alt its level-3 shift
    bool pumped = false;              // events pumped in this pass already (window_read_keyboard)
};

// The X window under SDL's window: taken from SDL wherever SDL makes it,
// since the OpenGL renderer makes it anew when it starts. No display
// elsewhere than on X11.
struct X11Window {
    Display* display = nullptr;
    XWindowId window = 0;
};

// The backend's whole state, one instance (backend()), made on first use and
// never destroyed.
struct Backend {
    WindowHandle window;
    CursorHandle cursor;
    X11Window x11;
    Present present;
    Desktop desktop;
    Activation activation;
    Keys keys;
};

Backend& backend();

// video_start.cpp
void set_hints();
bool start_video(std::string& reason);
bool on_x11();
// Chooses the way of presenting for the new window and sets it up; false
// when none can be had (SDL_GetError says why).
bool start_presenting();
void stop_presenting();

// desktop_window.cpp
// The window, not yet shown; full screen from the start with `full_screen`.
bool create_window(const char* title, bool full_screen);
// Takes the X window under SDL's window and dresses it; called wherever SDL
// may have made it anew.
void adopt_x_window();
bool x_server_has_gpu();
void follow_decoration();
// The window has been mapped (SDL_WINDOWEVENT_SHOWN).
void window_mapped();
void keep_window_size();
// Wayland's buffers: the window's scale and size follow a change of the
// output's scale or size, or the window's move to another output; true when
// they changed (the picture is shown anew).
bool follow_output_scale();
// The window's drawing area when windowed, in SDL's units: the picture at the
// window's scale (on Wayland, the output's logical units it takes).
int windowed_width();
int windowed_height();

// present.cpp
bool surface_takes_frame_pixels(const SDL_Surface* surface);
// The window's size or mode changes: SDL makes the surface anew, and the
// picture is placed and painted whole again.
void surface_will_change();
