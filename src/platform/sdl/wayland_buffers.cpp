/*
 * Keeps three wl_shm buffers for the window's surface on an event queue of its own, so SDL's
 * dispatching never runs their listeners. open_buffers binds wl_shm and passes wl_output globals
 * to the outputs code. next_target picks a buffer the compositor has released, remaking it when
 * its size differs, and show_target attaches, damages and commits that buffer. All of it lives in
 * one State that close_buffers resets.
 */
#include "sdl/wayland_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <cstring>

#include "sdl/wayland_outputs.h"

namespace wayland {
namespace {

// Three buffers: one on screen, one the compositor may still read, one to draw.
constexpr int buffer_count = 3;

// Width 0 marks a buffer not yet made, so the first next_target of any size makes it.
struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0, height = 0;
    bool busy = false;  // attached and not yet released
};

struct State {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    wl_event_queue* queue = nullptr;
    wl_display* wrapper = nullptr;  // the display on our queue
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    std::array<Buffer, buffer_count> buffers{};
    int current = -1;  // the buffer next_target handed out
    int shown = -1;    // the buffer holding the latest picture
};

State& state() {
    static State* instance = new State;
    return *instance;
}

// Binds the first wl_shm announced and ignores any later one; every wl_output goes to the outputs
// code, which decides by its version.
void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && state().shm == nullptr) {
        state().shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        add_output(registry, name, version);
    }
}
void on_global_remove(void*, wl_registry*, std::uint32_t name) { remove_output(name); }
const wl_registry_listener registry_listener{on_global, on_global_remove};

// data is the Buffer given in make_buffer, whose address is fixed inside the State array.
void on_release(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener buffer_listener{on_release};

void free_buffer(Buffer& b) {
    if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    if (b.pixels != nullptr) munmap(b.pixels, b.bytes);
    b = Buffer{};
}

// Rows are packed at 4 bytes a pixel, so 800x600 gives a stride of 3200 and 1,920,000 bytes, and a
// fresh memfd reads as zero, black in XRGB8888. Any failure leaves the buffer freed with width 0,
// so the next call tries again.
bool make_buffer(Buffer& b, int width, int height) {
    State& s = state();
    free_buffer(b);
    const int stride = width * 4;
    const std::size_t bytes = std::size_t(stride) * std::size_t(height);
    const int fd = memfd_create("scene-frame", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, off_t(bytes)) != 0) {
        close(fd);
        return false;
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(s.shm, fd, int(bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory after the pool goes, and the mapping keeps the pixels
    // after the fd is closed.
    wl_shm_pool_destroy(pool);
    close(fd);
    b.pixels = static_cast<std::uint32_t*>(memory);
    b.bytes = bytes;
    b.width = width;
    b.height = height;
    b.busy = false;
    wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
    return true;
}

}  // namespace

// The wrapper puts the registry, and every object bound through it, on the private queue.
bool open_buffers(wl_display* display, wl_surface* surface) {
    State& s = state();
    s.display = display;
    s.surface = surface;
    s.queue = wl_display_create_queue(display);
    s.wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(s.wrapper), s.queue);
    s.registry = wl_display_get_registry(s.wrapper);
    wl_registry_add_listener(s.registry, &registry_listener, nullptr);
    // The globals, then what the outputs bound among them tell of themselves.
    wl_display_roundtrip_queue(display, s.queue);
    wl_display_roundtrip_queue(display, s.queue);
    // Without wl_shm nothing can be presented, so everything bound so far, outputs included, is
    // released again.
    if (s.shm != nullptr) return true;
    close_buffers();
    return false;
}

void read_events() {
    State& s = state();
    // Before open_buffers or after close_buffers the queue is null and nothing is dispatched.
    if (s.queue != nullptr) wl_display_dispatch_queue_pending(s.display, s.queue);
}

// Releases queued since the last call are taken first. Buffers are then tried starting after the
// shown one, so it comes last: with shown 1 the order is 2, 0, 1; with shown -1 it is 0, 1, 2.
bool next_target(int width, int height, Target& target, bool& fresh) {
    State& s = state();
    if (s.shm == nullptr) return false;
    read_events();
    int pick = -1;
    for (int i = 0; i < buffer_count && pick < 0; ++i) {
        const int candidate = (s.shown + 1 + i + buffer_count) % buffer_count;
        if (!s.buffers[std::size_t(candidate)].busy) pick = candidate;
    }
    if (pick < 0) return false;
    Buffer& b = s.buffers[std::size_t(pick)];
    // fresh is false only when the shown buffer is picked at the same size, which already holds
    // the latest picture.
    fresh = pick != s.shown;
    if (b.width != width || b.height != height) {
        if (!make_buffer(b, width, height)) return false;
        fresh = true;
    }
    s.current = pick;
    // The stride equals the width because make_buffer packs its rows.
    target = {b.pixels, b.width, b.height, b.width};
    return true;
}

// Damage rows are divided by scale: with scale 2, buffer rows 10..21 give surface rows 5..10, a
// height of 6. After the commit the buffer is busy until its release, and next_target starts after
// it.
void show_target(int first, int last, int scale) {
    State& s = state();
    if (s.current < 0) return;
    Buffer& b = s.buffers[std::size_t(s.current)];
    // With every buffer: SDL sets the surface's scale back to 1 whenever
    // the window's size changes, for its next commit or ours.
    wl_surface_set_buffer_scale(s.surface, scale);
    wl_surface_attach(s.surface, b.buffer, 0, 0);
    // Damage in the surface's units: the rows scale buffer rows make.
    wl_surface_damage(s.surface, 0, first / scale, b.width / scale, last / scale - first / scale + 1);
    wl_surface_commit(s.surface);
    wl_display_flush(s.display);
    b.busy = true;
    s.shown = s.current;
    s.current = -1;
}

// Things are undone in reverse of their making: the buffers before the wl_shm, and the registry,
// wrapper and queue last. The reset lets open_buffers start again.
void close_buffers() {
    State& s = state();
    for (Buffer& b : s.buffers) free_buffer(b);
    close_outputs();
    if (s.shm != nullptr) wl_shm_destroy(s.shm);
    if (s.registry != nullptr) wl_registry_destroy(s.registry);
    if (s.wrapper != nullptr) wl_proxy_wrapper_destroy(s.wrapper);
    if (s.queue != nullptr) wl_event_queue_destroy(s.queue);
    s = State{};
}

}  // namespace wayland
