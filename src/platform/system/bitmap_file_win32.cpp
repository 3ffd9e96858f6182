// Opening a bitmap file with the Windows file API. Only a file on disk
// counts: directories cannot be opened this way, and devices (NUL, CON,
// COM1), pipes and the like are no disk files.
#include <windows.h>

#include "system/bitmap_file.h"

namespace {

std::size_t read_some(void* handle, std::uint8_t* into, std::size_t want) {
    const DWORD chunk = want > 0x40000000 ? 0x40000000 : DWORD(want);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle), into, chunk, &got, nullptr)) return 0;
    return got;
}

}  // namespace

int open_bitmap_file(const char* file_name, OpenBitmapFile& out) {
    out = OpenBitmapFile{};
    if (file_name == nullptr) return bitmap_cannot_open;
    HANDLE file = CreateFileA(file_name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bitmap_cannot_open;
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return bitmap_cannot_open;
    }
    out.source = BitmapSource{file, read_some};
    out.size = std::uint64_t(size.QuadPart);
    return bitmap_read;
}

void close_bitmap_file(OpenBitmapFile& file) {
    if (file.source.read_some != nullptr) CloseHandle(static_cast<HANDLE>(file.source.handle));
    file = OpenBitmapFile{};
}
