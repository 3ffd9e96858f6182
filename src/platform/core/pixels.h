// The pixel and image types that the core works on and the scene's interface
// (platform.h) hands on: plain records, no calls.
#pragma once

#include <cstddef>
#include <cstdint>

// One pixel, 0xAARRGGBB. The top byte is stored and copied but never shown.
using Pixel = std::uint32_t;

// Fill of every new image; the colour-keyed copy leaves out every pixel
// whose low 24 bits equal its low 24 bits.
inline constexpr Pixel transparent_colour = 0xFFFF00FF;

// An off-screen picture of width x height pixels, rows from the top down,
// each row `stride` pixels after the one before it.
struct Image {
    int width;
    int height;
    int depth;  // bits per pixel; always the display's, 32
    std::ptrdiff_t stride;
    Pixel* pixels;
};

// The colours of a bitmap's palette, as 0xFFRRGGBB, when the file has one.
struct BitmapPalette {
    int count;
    Pixel colours[256];
};
