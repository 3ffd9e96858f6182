// Opening a bitmap file with the POSIX file calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "system/bitmap_file.h"

namespace {

int descriptor(void* handle) { return int(reinterpret_cast<std::intptr_t>(handle)); }

std::size_t read_some(void* handle, std::uint8_t* into, std::size_t want) {
    for (;;) {
        const ssize_t got = ::read(descriptor(handle), into, want);
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? std::size_t(got) : 0;
    }
}

}  // namespace

int open_bitmap_file(const char* file_name, OpenBitmapFile& out) {
    out = OpenBitmapFile{};
    if (file_name == nullptr) return bitmap_cannot_open;
    // Opening without blocking: a FIFO with no writer would otherwise hold the
    // start-up for ever, with nothing in the window able to end it. Only a
    // regular file (or a link to one) counts as a bitmap file.
    const int fd = ::open(file_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return bitmap_cannot_open;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return bitmap_cannot_open;
    }
    out.source = BitmapSource{reinterpret_cast<void*>(std::intptr_t(fd)), read_some};
    out.size = std::uint64_t(st.st_size);
    return bitmap_read;
}

void close_bitmap_file(OpenBitmapFile& file) {
    if (file.source.read_some != nullptr) ::close(descriptor(file.source.handle));
    file = OpenBitmapFile{};
}
