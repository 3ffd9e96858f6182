// The BMP reader's core: parses a file's bytes held in memory and stores the
// rows into an image. load_bitmap wraps it with the display check, the file
// and the display lock; the fuzz target and tests call it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/pixels.h"

// Result codes, as load_bitmap returns them.
enum BitmapResult : int {
    bitmap_read = 0,
    bitmap_no_display = 1,
    bitmap_cannot_open = 2,
    bitmap_bad = 3,
};

// Leading bytes of a file that bitmap_bytes_needed must be given (or the whole
// file when it is shorter): every fixed header field lies within them.
inline constexpr std::size_t bitmap_header_bytes = 70;

// Decodes `size` bytes of a BMP file into the top-left corner of `dest`.
// Returns bitmap_read or bitmap_bad; rows stored before an early end stay.
// palette_out, when given, gets the palette entries read (count 0 if none).
int decode_bitmap(const std::uint8_t* data, std::size_t size, Image& dest,
                  BitmapPalette* palette_out);

// As decode_bitmap, but converts every pixel by the general rule, never by a
// fast path; tests compare the two.
int decode_bitmap_general(const std::uint8_t* data, std::size_t size, Image& dest,
                          BitmapPalette* palette_out);

// How many leading bytes of the file decode_bitmap can look at, judged from
// its first `size` bytes (at least bitmap_header_bytes, or the whole file):
// `size` when the header is rejected, UINT64_MAX when the whole file may be
// needed (run-length encoded rows). Saturates instead of overflowing.
std::uint64_t bitmap_bytes_needed(const std::uint8_t* data, std::size_t size);

// A file being read: read_some reads up to `want` bytes into `into` and gives
// the number read, 0 at the end or on an error.
struct BitmapSource {
    void* handle;
    std::size_t (*read_some)(void* handle, std::uint8_t* into, std::size_t want);
};

// Reads into `into` until `want` bytes are there or the source ends (a read
// error counts as the end); gives the number read.
std::size_t bitmap_read_fully(const BitmapSource& source, std::uint8_t* into, std::size_t want);

// Brackets each piece of rows decode_bitmap_streamed stores: enter gives
// false when nothing may be stored (the load then ends with bitmap_no_display).
struct BitmapStoring {
    bool (*enter)();
    void (*leave)();
};

// Scratch memory decode_bitmap_streamed reads through: rows of at most this
// many bytes, and as many rows at a time as fit.
inline constexpr std::size_t bitmap_stream_bytes = 128 * 1024;

// Whether decode_bitmap_streamed takes the file whose first `head_size`
// bytes are at `head`: uncompressed rows of at most bitmap_stream_bytes, every
// header, mask and palette byte within the head, and a head of at most half
// bitmap_stream_bytes.
bool bitmap_streamable(const std::uint8_t* head, std::size_t head_size);

// decode_bitmap for a file whose first `head_size` bytes are at `head` and
// whose next bytes come from `source`: the rows are read a piece at a time
// into `scratch` (bitmap_stream_bytes) and each piece is converted while it
// is still in the cache. Reads no further than the rows reach; the same
// result and pixels as decode_bitmap over the whole file.
int decode_bitmap_streamed(const std::uint8_t* head, std::size_t head_size, const BitmapSource& source,
                           std::uint8_t* scratch, Image& dest, BitmapPalette* palette_out,
                           const BitmapStoring& storing);
