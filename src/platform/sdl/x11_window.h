// What the SDL backend needs of an X11 window beyond SDL: a few Xlib calls,
// taken from the libX11 that SDL itself has loaded, so there is no second copy
// and no link dependency on X11 where the program runs on Wayland. Every call
// does nothing (or answers no) when libX11 is not loaded.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

// A black background, so between the map and the first present the window
// shows black rather than whatever lay beneath it.
void set_black_background(Display* display, Window window);

// Whether the server renders through a GPU (DRI3, DRI2 or NVIDIA's GLX);
// Xvfb, Xvnc and the like offer none.
bool has_gpu(Display* display);

// Motif hints: a caption with the window menu, minimise and maximise buttons,
// no resize handles; the window moves, minimises, maximises and closes, and
// is resized only with `allow_resize` (for managers that offer maximise only
// to a window they may resize). Size hints with minimum equal to maximum would
// make most window managers drop the maximise button.
void set_window_functions(Display* display, Window window, bool allow_resize);

// Whether a window manager that lists the actions it allows
// (_NET_WM_ALLOWED_ACTIONS) leaves maximising out; false where none are listed.
bool maximise_refused(Display* display, Window window);

// The decoration a window manager will put around the window (left, right,
// top, bottom), asked for before the window is mapped
// (_NET_REQUEST_FRAME_EXTENTS) so that it can be placed centred from the
// start. False when no manager answers within a moment.
bool frame_extents_before_map(Display* display, Window window, int extents[4]);

// Asks for the window to be width x height, straight to the server: SDL's
// own idea of the size stays what the server last reported, so a refusal
// (a tiling manager) leaves the picture placed in the size the window has.
void request_size(Display* display, Window window, int width, int height);

// Asks for the window to be mapped and raised, straight to the server, and
// says whether it is mapped within map_wait_ms: at once where no window
// manager stands between, within milliseconds where one maps it, later or
// never where one decides otherwise (on a workspace nobody looks at, say).
// SDL_ShowWindow waits for the map without a bound.
inline constexpr int map_wait_ms = 200;
bool map_window(Display* display, Window window);

// Asks for the window's frame to be at (x, y), straight to the server. SDL's
// SDL_SetWindowPosition waits for the move in steps of 10 ms, and a window
// manager that is busy (as it is while the window is being set up) makes it
// wait one or more steps; SDL learns the place from the server's notice.
void request_position(Display* display, Window window, int x, int y);

// Whether the layout, in its current group, puts the level-3 shift (AltGr)
// or Mode_switch on the right Alt key (the key named RALT).
bool right_alt_is_level3_shift(Display* display);

enum class WindowManager {
    none,  // none runs: nothing frames, maximises or makes full screen
    without_full_screen,
    with_full_screen,  // _NET_WM_STATE_FULLSCREEN in _NET_SUPPORTED
};

// Which window manager runs: none unless _NET_SUPPORTING_WM_CHECK names a
// window that still names itself (a manager that has exited leaves the
// property behind).
WindowManager window_manager(Display* display);

// Says on the window that it has no frame (_NET_FRAME_EXTENTS all zero), and
// waits until the server has it: a manager that has exited leaves its last
// frame extents on the window, which stays unframed from then on.
void forget_frame(Display* display, Window window);

// The desktop's own scale: the XSETTINGS manager's Gdk/WindowScalingFactor,
// else the resource database's Xft.dpi / 96, else 1 (core/desktop_scale.h).
// The database is the one the connection was opened with.
double desktop_scale(Display* display);

}  // namespace x11
