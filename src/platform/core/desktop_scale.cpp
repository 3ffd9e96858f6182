#include "core/desktop_scale.h"

#include <cstdint>
#include <cstring>

namespace {

// XSETTINGS setting types.
constexpr unsigned char setting_integer = 0, setting_string = 1, setting_colour = 2;
constexpr unsigned char most_significant_first = 1;  // the byte order byte; 0 is least first

// A reader over the property's bytes that fails, and stays failed, at the
// first read past their end.
struct Reader {
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
    bool big_endian = false;
    bool failed = false;

    bool skip(std::size_t count) {
        if (failed || count > size - at) {
            failed = true;
            return false;
        }
        at += count;
        return true;
    }
    std::uint32_t card(std::size_t bytes) {
        const std::size_t start = at;
        if (!skip(bytes)) return 0;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::size_t byte = big_endian ? i : bytes - 1 - i;
            value = (value << 8) | data[start + byte];
        }
        return value;
    }
};

// Strings are padded to a multiple of 4 bytes; a length near 2^32 must not
// wrap around to a small one.
std::size_t padded(std::uint32_t length) { return (std::size_t(length) + 3) / 4 * 4; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

const char* skip_blanks(const char* p, const char* end) {
    while (p < end && is_blank(*p)) ++p;
    return p;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number ("192", "144.5") filling p..end but for blanks after it,
// read without the locale (whose decimal point may be a comma); 0 for
// anything else.
double positive_number(const char* p, const char* end) {
    double number = 0;
    bool digits = false;
    for (; p < end && is_digit(*p); ++p, digits = true) number = number * 10 + (*p - '0');
    if (p < end && *p == '.') {
        double place = 0.1;
        for (++p; p < end && is_digit(*p); ++p, place /= 10) number += (*p - '0') * place;
    }
    return digits && skip_blanks(p, end) == end && number > 0 ? number : 0;
}

}  // namespace

bool xsettings_integer(const unsigned char* data, std::size_t size, const char* name, int& value) {
    if (data == nullptr || name == nullptr) return false;
    Reader in{data, size};
    const std::uint32_t order = in.card(1);
    in.big_endian = order == most_significant_first;
    in.skip(3);
    in.card(4);  // serial
    const std::uint32_t count = in.card(4);
    const std::size_t name_length = std::strlen(name);
    for (std::uint32_t i = 0; i < count && !in.failed; ++i) {
        const std::uint32_t type = in.card(1);
        in.skip(1);
        const std::uint32_t length = in.card(2);
        const std::size_t name_at = in.at;
        if (!in.skip(padded(length))) return false;
        const bool wanted = length == name_length && std::memcmp(data + name_at, name, name_length) == 0;
        in.card(4);  // the serial of its last change
        switch (type) {
            case setting_integer: {
                const std::uint32_t number = in.card(4);
                if (wanted && !in.failed) {
                    value = int(std::int32_t(number));
                    return true;
                }
                break;
            }
            case setting_string: in.skip(padded(in.card(4))); break;
            case setting_colour: in.skip(8); break;
            default: return false;  // an unknown type's size is unknown too
        }
        if (wanted) return false;  // there, but not an integer
    }
    return false;
}

double xft_dpi(const char* resources) {
    if (resources == nullptr) return 0;
    constexpr char key[] = "Xft.dpi";
    constexpr std::size_t key_length = sizeof key - 1;
    double found = 0;
    for (const char* line = resources; *line != 0;) {
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) end = line + std::strlen(line);
        const char* p = skip_blanks(line, end);
        if (std::size_t(end - p) > key_length && std::memcmp(p, key, key_length) == 0) {
            p = skip_blanks(p + key_length, end);
            if (p < end && *p == ':') found = positive_number(skip_blanks(p + 1, end), end);
        }
        line = *end == 0 ? end : end + 1;
    }
    return found;
}

double x11_desktop_scale(const unsigned char* xsettings, std::size_t xsettings_size, const char* resources) {
    int factor = 0;
    if (xsettings_integer(xsettings, xsettings_size, "Gdk/WindowScalingFactor", factor) && factor >= 1) {
        return factor;
    }
    const double dpi = xft_dpi(resources);
    return dpi > 0 ? dpi / dpi_at_scale_1 : 1.0;
}
