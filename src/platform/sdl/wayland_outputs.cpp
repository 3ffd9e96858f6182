/*
 * Follows each wl_output announced at version 2 or above. Its current mode and scale gather in a
 * pending Screen, and its done event makes that current. Each done and each removal adds to a
 * change count. The buffers' registry listener calls add_output and remove_output, and output_for
 * picks the Screen for SDL's screen number and a logical size. Outputs are heap objects owned by
 * the list until removed or closed.
 */
#include "sdl/wayland_outputs.h"

#include <wayland-client.h>

#include <algorithm>
#include <vector>

namespace wayland {
namespace {

// wl_output's scale and done events came with version 2.
constexpr std::uint32_t output_version = 2;

struct Output {
    std::uint32_t name = 0;
    wl_output* output = nullptr;
    Screen screen;
    Screen pending;  // applied at `done`
};

// Pointers keep each Output's address, which the listener holds, valid when the vector grows.
struct Outputs {
    std::vector<Output*> list;
    unsigned changes = 0;
};

Outputs& outputs() {
    static Outputs* instance = new Outputs;
    return *instance;
}

void on_geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
                 const char*, std::int32_t) {}

// Only the current mode counts, in device pixels; the other modes an output lists are ignored.
void on_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    Output* o = static_cast<Output*>(data);
    o->pending.width = width;
    o->pending.height = height;
}

void on_done(void* data, wl_output*) {
    Output* o = static_cast<Output*>(data);
    o->screen = o->pending;
    ++outputs().changes;
}

void on_scale(void* data, wl_output*, std::int32_t factor) {
    // A factor below 1 is taken as 1, so output_for never divides by zero.
    static_cast<Output*>(data)->pending.scale = std::max(factor, 1);
}

// Version 4's events, never sent at the version bound.
void on_text(void*, wl_output*, const char*) {}

const wl_output_listener output_listener{on_geometry, on_mode, on_done, on_scale, on_text, on_text};

}  // namespace

void add_output(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    if (version < output_version) return;  // no scale to learn
    Output* o = new Output;
    o->name = name;
    o->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, output_version));
    wl_output_add_listener(o->output, &output_listener, o);
    outputs().list.push_back(o);
}

// A name that is not a listed output, such as a removed wl_shm or an output below version 2, is
// ignored without counting a change.
void remove_output(std::uint32_t name) {
    auto& list = outputs().list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->name != name) continue;
        wl_output_destroy((*it)->output);
        delete *it;
        list.erase(it);
        ++outputs().changes;
        return;
    }
}

// An index outside the list, negative included, skips the passes for the indexed output. Sizes
// compare after integer division: a 3840x2160 output at scale 2 fits 1920x1080, and one 2561 wide
// at scale 2 counts as 1280.
bool output_for(int index, int width, int height, Screen& screen) {
    const auto& list = outputs().list;
    const auto sized = [](const Output* o) { return o->screen.width > 0 && o->screen.height > 0; };
    const auto fits = [&](const Output* o) {
        return sized(o) && o->screen.width / o->screen.scale == width && o->screen.height / o->screen.scale == height;
    };
    const Output* numbered = index >= 0 && std::size_t(index) < list.size() ? list[std::size_t(index)] : nullptr;
    const Output* found = numbered != nullptr && fits(numbered) ? numbered : nullptr;
    for (const Output* o : list) {
        if (found == nullptr && fits(o)) found = o;
    }
    if (found == nullptr && numbered != nullptr && sized(numbered)) found = numbered;
    for (const Output* o : list) {
        if (found == nullptr && sized(o)) found = o;
    }
    if (found == nullptr) return false;
    screen = found->screen;
    return true;
}

unsigned output_changes() { return outputs().changes; }

// changes keeps its count, so a value read before closing can still be compared.
void close_outputs() {
    for (Output* o : outputs().list) {
        wl_output_destroy(o->output);
        delete o;
    }
    outputs().list.clear();
}

}  // namespace wayland
