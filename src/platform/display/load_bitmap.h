// Reading a bitmap file: the reading that every system shares, on top of
// opening it as each system does (system/bitmap_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "system/bitmap_file.h"

// A file's leading bytes, read as far as decode_bitmap needs them.
struct BitmapFileBytes {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;      // bytes read
    std::size_t capacity = 0;  // bytes allocated
};

// Reads the file as far as its rows reach and never beyond what it holds:
// bitmap_cannot_open as open_bitmap_file, bitmap_bad when memory cannot be
// had, else bitmap_read.
int read_bitmap_file(const char* file_name, BitmapFileBytes& out);
