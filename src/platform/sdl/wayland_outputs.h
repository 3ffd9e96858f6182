// The compositor's outputs (screens) as wl_output tells them: each one's
// integer scale and its mode in device pixels, followed while the program
// runs. Bound on the buffers' own event queue (wayland_buffers.cpp), so SDL's
// own view of the outputs is left as it is.
#pragma once

#include <cstdint>

struct wl_registry;

namespace wayland {

// An output: its scale (the buffer scale that shows a buffer pixel as one
// device pixel; a compositor rounds a fractional scale up here) and its size
// in device pixels.
struct Screen {
    int scale = 1;
    int width = 0, height = 0;
};

// From the registry's listener: a global that is a wl_output is bound.
void add_output(wl_registry* registry, std::uint32_t name, std::uint32_t version);
void remove_output(std::uint32_t name);

// The output SDL counts as screen `index` and sizes at width x height
// logical units. SDL numbers the outputs in the order the compositor
// announced them, as they are listed here; the size checks the number, and
// where it does not match, the first output of that size is taken (a
// compositor need not tell where an output sits: wlroots says 0, 0 for
// all). Else the index's, else the first; false when no output has a size.
bool output_for(int index, int width, int height, Screen& screen);

// Counts every complete change of any output (its `done` event), so a
// caller sees that scales or sizes may have changed.
unsigned output_changes();

void close_outputs();

}  // namespace wayland
