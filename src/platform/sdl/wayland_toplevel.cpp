// xdg_toplevel's size requests, marshalled by their numbers in the xdg-shell
// protocol (the program has no generated protocol code of its own: SDL
// holds the toplevel, the program only adds to what it asks for).
#include "sdl/wayland_toplevel.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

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

bool compositor_decorates(wl_display* display) {
    if (display == nullptr) return false;
    bool offered = false;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (queue != nullptr && wrapper != nullptr) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
        wl_registry* registry = wl_display_get_registry(wrapper);
        if (registry != nullptr) {
            wl_registry_add_listener(registry, &listener, &offered);
            wl_display_roundtrip_queue(display, queue);
            wl_registry_destroy(registry);
        }
    }
    if (wrapper != nullptr) wl_proxy_wrapper_destroy(wrapper);
    if (queue != nullptr) wl_event_queue_destroy(queue);
    return offered;
}

}  // namespace wayland
