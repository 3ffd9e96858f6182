/*
 * Opens a separate connection, waits for one roundtrip of registry globals, and reports whether
 * any of them was wl_seat. The connection is always closed before returning.
 */
#include "sdl/wayland_seat.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace wayland {

bool compositor_has_seat(const char* name) {
    wl_display* display = wl_display_connect(name);
    if (display == nullptr) return true;  // SDL's own connection will say why it fails
    bool seat = false;
    // Captureless lambdas convert to the plain function pointers the listener takes; the flag
    // arrives through data.
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry* registry = wl_display_get_registry(display);
    if (registry != nullptr) {
        wl_registry_add_listener(registry, &listener, &seat);
        wl_display_roundtrip(display);
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    return seat;
}

}  // namespace wayland
