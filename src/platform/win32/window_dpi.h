// The DPI a window is drawn at and the frame Windows puts around a client
// area at a DPI, in device pixels: through the calls Windows 10 brought when
// they are there, else through the older ones, so that the program still
// runs where they are missing.
#pragma once

#include <windows.h>

// The DPI of a desktop at 100 %.
constexpr UINT default_dpi = 96;

// The DPI the window is drawn at: its monitor's on Windows 8.1 and later,
// the system's before (and for no window).
UINT window_dpi(HWND window);

// The whole window around a client area of client_width x client_height at
// the origin, with the style's caption and borders as drawn at `dpi`.
RECT frame_around(int client_width, int client_height, DWORD style, UINT dpi);
