// The desktop's own scale on X11, read from what the desktop publishes: the
// XSETTINGS manager's settings (Gdk/WindowScalingFactor, which GNOME sets)
// or the resource database's Xft.dpi. Pure parsers over the bytes the X
// server hands back; they trust no length inside them.
#pragma once

#include <cstddef>

// The integer setting `name` (such as "Gdk/WindowScalingFactor") from the
// bytes of an _XSETTINGS_SETTINGS property: byte order, serial, count, then
// each setting (type, name padded to 4, serial, value). False, `value`
// untouched, when the setting is not there, is not an integer, or the bytes
// end or lie about a length before it is found.
bool xsettings_integer(const unsigned char* data, std::size_t size, const char* name, int& value);

// The value of the resource "Xft.dpi" in a resource database string
// ("Xft.dpi:\t192" among other lines, as XResourceManagerString gives it);
// the last line that sets it wins, as when the database is loaded. 0 where
// no line sets it to a positive number.
double xft_dpi(const char* resources);

// The pixels of 96 dpi, the resolution a desktop at scale 1 gives.
inline constexpr double dpi_at_scale_1 = 96.0;

// The desktop's scale from both: the XSETTINGS scaling factor where it is
// at least 1, else Xft.dpi / 96, else 1. Either may be missing (nullptr, 0 bytes).
double x11_desktop_scale(const unsigned char* xsettings, std::size_t xsettings_size, const char* resources);
