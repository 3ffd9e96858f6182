// load_bitmap: the display check, the file, and the display lock around the
// reader's core. An uncompressed file's rows are converted a piece at a time
// as they are read, each piece while it is still in the cache; any other file
// is read into memory only as far as its rows reach, and never further than
// it really holds, whatever its header claims.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "core/bitmap_reader.h"
#include "display/display_state.h"
#include "display/load_bitmap.h"
#include "platform.h"

namespace {

// Enough for every header, mask and palette of an ordinary file, so one
// more read brings in the rows.
constexpr std::size_t first_read_bytes = 4096;

// Fills the buffer up to its capacity, or as far as the file goes: a read
// error counts as the end of the file, and the reader then sees a short file.
void fill(const BitmapSource& file, BitmapFileBytes& f) {
    f.size += bitmap_read_fully(file, f.bytes.get() + f.size, f.capacity - f.size);
}

// Moves the bytes into a buffer of `capacity`; false when memory cannot be had.
bool grow(BitmapFileBytes& f, std::size_t capacity) {
    std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[capacity]);
    if (!bigger) return false;
    if (f.size > 0) std::memcpy(bigger.get(), f.bytes.get(), f.size);
    f.bytes = std::move(bigger);
    f.capacity = capacity;
    return true;
}

// The file's first bytes: its headers, or the whole of a small file.
bool read_head(const OpenBitmapFile& file, BitmapFileBytes& f) {
    if (!grow(f, std::size_t(std::clamp<std::uint64_t>(file.size, 1, first_read_bytes)))) return false;
    fill(file.source, f);
    return true;
}

bool whole_file_held(const BitmapFileBytes& f) { return f.size < f.capacity; }

// After the head, as much of the rest as the rows reach; the file's size
// bounds the buffer.
bool read_rest(const OpenBitmapFile& file, BitmapFileBytes& f) {
    if (whole_file_held(f)) return true;
    std::uint64_t need = bitmap_bytes_needed(f.bytes.get(), f.size);
    need = std::min(need, std::max<std::uint64_t>(file.size, f.size));
    need = std::min<std::uint64_t>(need, std::numeric_limits<std::size_t>::max());
    if (f.size < need) {
        if (!grow(f, std::size_t(need))) return false;
        fill(file.source, f);
    }
    return true;
}

int load_open_file(const OpenBitmapFile& file, Image* destination, BitmapPalette* palette_out) {
    BitmapFileBytes f;
    // Without memory for the file's bytes nothing can be read from it.
    if (!read_head(file, f)) return bitmap_bad;
    Image none{0, 0, 0, 0, nullptr};
    Image& dest = destination ? *destination : none;
    // Rows are stored under the display lock, so a display pass waits for them.
    if (!whole_file_held(f) && bitmap_streamable(f.bytes.get(), f.size)) {
        const std::unique_ptr<std::uint8_t[]> scratch(new (std::nothrow) std::uint8_t[bitmap_stream_bytes]);
        if (scratch) {
            return decode_bitmap_streamed(f.bytes.get(), f.size, file.source, scratch.get(), dest, palette_out,
                                          BitmapStoring{enter_level, leave_level});
        }
    }
    if (!read_rest(file, f)) return bitmap_bad;
    if (!enter_level()) return bitmap_no_display;
    const int result = decode_bitmap(f.bytes.get(), f.size, dest, palette_out);
    leave_level();
    return result;
}

}  // namespace

int read_bitmap_file(const char* file_name, BitmapFileBytes& out) {
    out = BitmapFileBytes{};
    OpenBitmapFile file;
    if (open_bitmap_file(file_name, file) != bitmap_read) return bitmap_cannot_open;
    const bool have_memory = read_head(file, out) && read_rest(file, out);
    close_bitmap_file(file);
    return have_memory ? bitmap_read : bitmap_bad;
}

int load_bitmap(const char* file_name, Image* destination, BitmapPalette* palette_out) {
    if (!display().open) return bitmap_no_display;
    OpenBitmapFile file;
    if (open_bitmap_file(file_name, file) != bitmap_read) return bitmap_cannot_open;
    const int result = load_open_file(file, destination, palette_out);
    close_bitmap_file(file);
    return result;
}
