// Presenting the frame, one of three ways (see PresentPath): the X11 window
// surface, Wayland's shared-memory buffers, or a renderer's texture.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/scale_row.h"
#include "sdl/backend.h"
#include "sdl/wayland_buffers.h"

namespace {

constexpr int frame_pitch = window_width * static_cast<int>(sizeof(Pixel));

// Where the picture goes in a target of width x height: centred in a window
// at the window's whole-number scale (or the largest below it that the
// target holds, where a manager keeps the window smaller; unscaled and
// clipped at 1), scaled to fit (in whole pixels, keeping its 4:3 shape) in
// full screen. Placed again only when the target's size or the screen mode
// changed; the window's scale is chosen before the first present.
void place_picture_in(int width, int height) {
    Backend& b = backend();
    Present& p = b.present;
    const PictureFit fit = b.desktop.mode == ScreenMode::windowed ? PictureFit::unscaled : PictureFit::scaled_to_fit;
    if (width == p.placed_width && height == p.placed_height && fit == p.placed_fit) return;
    const int scale = fit == PictureFit::unscaled
                          ? window_scale(window_width, window_height, b.desktop.scale, width, height, 0, 0)
                          : 1;
    p.placement = place_picture(window_width * scale, window_height * scale, width, height, fit);
    p.placed_width = width;
    p.placed_height = height;
    p.placed_fit = fit;
    p.source_column.resize(std::size_t(std::max(p.placement.width, 1)));
    scale_columns(window_width, std::max(p.placement.width, 1), p.source_column.data());
}

Pixel* row_of(const Image& target, int y) { return target.pixels + std::ptrdiff_t(y) * target.stride; }

// Lines first..last of the frame into the target at the placement; returns
// the target's rows written. Unscaled: one copy of each line, clipped to the
// target. Scaled: each row from its nearest picture line, a repeated row
// copied from the one above.
SDL_Rect place_lines(const Image& target, const Pixel* frame, int first, int last) {
    const Present& present = backend().present;
    const Placement& p = present.placement;
    if (p.width == window_width && p.height == window_height) {
        const int x0 = std::max(p.x, 0), x1 = std::min(p.x + window_width, target.width);
        const int y0 = std::max(p.y + first, 0), y1 = std::min(p.y + last + 1, target.height);
        for (int y = y0; y < y1; ++y) {
            std::memcpy(row_of(target, y) + x0, frame + std::ptrdiff_t(y - p.y) * window_width + (x0 - p.x),
                        std::size_t(std::max(x1 - x0, 0)) * sizeof(Pixel));
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // Rows whose nearest picture line lies in first..last.
    const int y0 = int((std::int64_t(first) * p.height + window_height - 1) / window_height);
    const int y1 = int((std::int64_t(last + 1) * p.height + window_height - 1) / window_height);
    int previous_line = -1;
    for (int y = y0; y < y1; ++y) {
        const int line = int(std::int64_t(y) * window_height / p.height);
        Pixel* out = row_of(target, p.y + y) + p.x;
        if (line == previous_line) {
            std::memcpy(out, row_of(target, p.y + y - 1) + p.x, std::size_t(p.width) * sizeof(Pixel));
            continue;
        }
        scale_row(frame + std::ptrdiff_t(line) * window_width, window_width, out, present.source_column.data(),
                  p.width);
        previous_line = line;
    }
    return {p.x, p.y + y0, p.width, y1 - y0};
}

// X11: the window's shared-memory surface. SDL makes a new one after every
// change of the window's size; the picture is then placed and its bars
// painted again, as after an expose.
void present_to_surface(const Pixel* frame, int first, int last) {
    Backend& b = backend();
    Present& p = b.present;
    SDL_Surface* surface = SDL_GetWindowSurface(b.window.get());
    if (!surface_takes_frame_pixels(surface)) return;
    const bool whole = surface != p.surface || p.bars_to_paint;
    if (whole) {
        p.surface = surface;
        p.surface_renewing = false;
        place_picture_in(surface->w, surface->h);
        // Black bars around the picture, where it does not cover the surface
        // (the window's own 800x600 surface it covers whole).
        if (p.placement.width != surface->w || p.placement.height != surface->h) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        }
        p.bars_to_paint = false;
        first = 0;
        last = window_height - 1;
    }
    const Image target{surface->w, surface->h, 32, surface->pitch / 4, static_cast<Pixel*>(surface->pixels)};
    // The frame buffer may live in the surface itself: then it is shown as it is.
    SDL_Rect rows = frame == target.pixels ? SDL_Rect{0, first, window_width, last - first + 1}
                                           : place_lines(target, frame, first, last);
    if (whole) rows = {0, 0, surface->w, surface->h};
    if (rows.w > 0 && rows.h > 0) SDL_UpdateWindowSurfaceRects(b.window.get(), &rows, 1);
}

// Wayland: shared-memory buffers on the window's surface. New buffers are
// black, so the bars need no painting; a buffer that does not hold the
// latest picture gets all of it. False while every buffer is still on
// screen: the lines stay marked, and a later pass shows them.
bool present_to_buffers(const Pixel* frame, int first, int last) {
    Backend& b = backend();
    int width = 0, height = 0;
    SDL_GetWindowSize(b.window.get(), &width, &height);
    if (width < 1 || height < 1) return true;  // nothing of the window to show them in
    place_picture_in(width, height);
    wayland::Target target{};
    bool stale = false;
    if (!wayland::next_target(width, height, target, stale)) return false;
    if (stale) {
        first = 0;
        last = window_height - 1;
    }
    const SDL_Rect rows = place_lines({target.width, target.height, 32, target.stride, target.pixels}, frame, first, last);
    if (rows.h > 0) wayland::show_target(rows.y, rows.y + rows.h - 1);
    return true;
}

// The renderer: the texture scaled to fit with black bars. The bars need a
// clear only where the picture does not fill the window.
void present_to_renderer(const Pixel* frame, int first, int last) {
    const Backend& b = backend();
    const Present& p = b.present;
    const SDL_Rect lines{0, first, window_width, last - first + 1};
    SDL_UpdateTexture(p.texture.get(), &lines, frame + first * window_width, frame_pitch);
    if (b.desktop.mode != ScreenMode::windowed) {
        SDL_SetRenderDrawColor(p.renderer.get(), 0, 0, 0, 255);
        SDL_RenderClear(p.renderer.get());
    }
    SDL_RenderCopy(p.renderer.get(), p.texture.get(), nullptr, nullptr);
    SDL_RenderPresent(p.renderer.get());
}

}  // namespace

// The window surface path takes the frame's pixels as they are: 32 bits with
// red in bits 16-23; the top byte is not shown.
bool surface_takes_frame_pixels(const SDL_Surface* surface) {
    return surface != nullptr && (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                                  surface->format->format == SDL_PIXELFORMAT_ARGB8888);
}

void surface_will_change() {
    Present& p = backend().present;
    p.surface_renewing = true;
    p.bars_to_paint = true;
}

bool window_present(const Pixel* frame, int first, int last) {
    switch (backend().present.path) {
        case PresentPath::window_surface: present_to_surface(frame, first, last); return true;
        case PresentPath::wayland_buffers: return present_to_buffers(frame, first, last);
        case PresentPath::renderer: present_to_renderer(frame, first, last); return true;
    }
    return true;
}

Pixel* window_frame_memory() {
    // The shared-memory surface, when it is exactly the frame: windowed at
    // scale 1, 800x600, no padding, and not about to be made anew.
    const Backend& b = backend();
    const SDL_Surface* s = b.present.surface;
    if (b.present.path != PresentPath::window_surface || s == nullptr || b.present.surface_renewing ||
        b.desktop.mode != ScreenMode::windowed || b.desktop.scale != 1 || s->w != window_width ||
        s->h != window_height || s->pitch != frame_pitch) {
        return nullptr;
    }
    return static_cast<Pixel*>(s->pixels);
}
