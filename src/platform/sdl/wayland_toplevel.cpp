// xdg_toplevel's size requests, marshalled by their numbers in the xdg-shell
// protocol (the program has no generated protocol code of its own: SDL
// holds the toplevel, the program only adds to what it asks for).
#include "sdl/wayland_toplevel.h"

#include <wayland-client.h>

#include <cstdint>

namespace wayland {

namespace {

// xdg_toplevel's request numbers, in the protocol's order.
constexpr std::uint32_t set_max_size = 7;
constexpr std::uint32_t set_min_size = 8;

}  // namespace

void fix_toplevel_size(xdg_toplevel* toplevel, int width, int height) {
    if (toplevel == nullptr) return;
    auto* proxy = reinterpret_cast<wl_proxy*>(toplevel);
    const std::uint32_t version = wl_proxy_get_version(proxy);
    wl_proxy_marshal_flags(proxy, set_min_size, nullptr, version, 0, width, height);
    wl_proxy_marshal_flags(proxy, set_max_size, nullptr, version, 0, width, height);
}

}  // namespace wayland
