// The window's size limits as the compositor reads them (xdg_toplevel's
// minimum and maximum size), sent by the program rather than by SDL: SDL
// ignores every size the compositor configures for a window it sends limits
// of its own for, so the program would never learn of a resize (see
// fix_wayland_window_size).
#pragma once

struct xdg_toplevel;

namespace wayland {

// Minimum and maximum both width x height logical units: a fixed size,
// which a tiling compositor floats. Takes effect at the surface's next commit.
void fix_toplevel_size(xdg_toplevel* toplevel, int width, int height);

}  // namespace wayland
