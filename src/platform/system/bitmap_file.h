// Opening a bitmap file as each system does; the reading that every system
// shares is display/load_bitmap.h.
#pragma once

#include <cstdint>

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
