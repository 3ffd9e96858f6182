// The compositor's outputs (screens) as wl_output tells them: each one's
// integer scale and its mode in device pixels, followed while the program
// runs. Bound on the buffers' own event queue (wayland_buffers.cpp), so SDL's
// own view of the outputs is left as it is.
#pragma once

#include <cstdint>

struct wl_registry;

namespace wayland {

// An output: where it sits in the compositor's layout (logical units), its
// scale (the buffer scale that shows a buffer pixel as one device pixel; a
// compositor rounds a fractional scale up here) and its size in device pixels.
struct Screen {
    int x = 0, y = 0;
    int scale = 1;
    int width = 0, height = 0;
};

// From the registry's listener: a global that is a wl_output is bound.
void add_output(wl_registry* registry, std::uint32_t name, std::uint32_t version);
void remove_output(std::uint32_t name);

// The output whose layout position is x, y, else the first one; false
// when there is none with a size yet.
bool output_at(int x, int y, Screen& screen);

// Counts every complete change of any output (its `done` event), so a
// caller sees that scales or sizes may have changed.
unsigned output_changes();

void close_outputs();

}  // namespace wayland
