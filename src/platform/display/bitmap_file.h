// Reading a bitmap file: opening it as each system does, and the reading
// that every system shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/bitmap_reader.h"

// An open bitmap file: where its bytes come from and how many it holds.
struct OpenBitmapFile {
    BitmapSource source{nullptr, nullptr};
    std::uint64_t size = 0;
};

// Opens a file by name for reading: bitmap_read, or bitmap_cannot_open when it
// cannot be opened or is no regular file (a FIFO, directory, device or socket;
// a link to a regular file is opened as that file).
int open_bitmap_file(const char* file_name, OpenBitmapFile& out);
void close_bitmap_file(OpenBitmapFile& file);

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
