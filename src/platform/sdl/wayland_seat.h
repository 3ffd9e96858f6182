// Asked of a Wayland compositor before SDL connects to it.
#pragma once

namespace wayland {

// Whether the compositor named `name` (as WAYLAND_DISPLAY names it) offers a
// seat, asked over a connection of its own. SDL 2.26's Wayland driver
// crashes in its start-up on a compositor without one (a headless one, say),
// and without a seat no key could reach the window anyway. Not to be asked
// while WAYLAND_SOCKET is set: libwayland would spend that socket on this
// connection.
bool compositor_has_seat(const char* name);

}  // namespace wayland
