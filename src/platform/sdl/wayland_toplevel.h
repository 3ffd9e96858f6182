// The window's size limits as the compositor reads them (xdg_toplevel's
// minimum and maximum size), sent by the program rather than by SDL: SDL
// ignores every size the compositor configures for a window it sends limits
// of its own for, so the program would never learn of a resize (see
// own_wayland_size_limits in desktop_window.cpp).
#pragma once

struct wl_display;
struct xdg_toplevel;

namespace wayland {

// Minimum and maximum both width x height logical units: a fixed size,
// which a tiling compositor floats. Takes effect at the surface's next commit.
void fix_toplevel_size(xdg_toplevel* toplevel, int width, int height);

// Whether the compositor draws the window's decoration (it offers
// xdg-decoration), asked on a queue of the program's own. Where it does not,
// SDL's window is framed by libdecor, which sends the size limits itself at
// every commit of the frame.
bool compositor_decorates(wl_display* display);

}  // namespace wayland
