// Which of SDL's video drivers window_open tries: the one seam of the SDL
// window backend, which its own tests set to SDL's offscreen driver.
#pragma once

#include <string>
#include <vector>

struct VideoDriver {
    const char* name;      // SDL's name for it
    std::string display;   // what it connects to, for the reason a failure gives
    std::string left_out;  // why it cannot be tried; empty: it is tried
};

// The drivers in the order they are tried; false, with the reason for the
// user, when there is no display of any kind to try.
using ChooseVideoDrivers = bool (*)(std::vector<VideoDriver>& drivers, std::string& reason);

// X11 where DISPLAY names a server, Wayland where WAYLAND_DISPLAY names a
// compositor that can be reached and offers a seat, or where WAYLAND_SOCKET
// hands over a connection to one.
bool desktop_video_drivers(std::vector<VideoDriver>& drivers, std::string& reason);

// What window_open asks; desktop_video_drivers unless set before. A driver
// SDL starts in place of the one asked for (SDL_VIDEODRIVER in the
// environment wins) counts only if it is X11 or Wayland: SDL's offscreen and
// dummy drivers show no window.
extern ChooseVideoDrivers choose_video_drivers;
