// Where the picture lands in a window or on a screen: the one rule every
// window backend follows, so the picture sits the same way everywhere.
#pragma once

// A rectangle in the target's pixels; x and y are negative where the target
// is smaller than an unscaled picture (the backend clips).
struct Placement {
    int x;
    int y;
    int width;
    int height;
};

enum class PictureFit {
    unscaled,       // a window: the picture at its own size, centred
    scaled_to_fit,  // full screen: as large as fits, keeping its shape
};

// The picture of picture_width x picture_height in a target of
// target_width x target_height, centred with whole-pixel bars around it
// (the odd spare pixel goes to the right and bottom bar). Scaled to fit, the
// picture keeps its shape to the pixel: it fills the target's height on a
// wider target, its width otherwise, the other side rounded down. A target
// with no pixels gives an empty placement.
Placement place_picture(int picture_width, int picture_height, int target_width, int target_height,
                        PictureFit fit);

// The whole-number scale at which a window shows the picture, so that it
// stays crisp: the largest not above the desktop's own scale for the screen
// (a fractional one rounded down) at which the window, picture times scale
// plus `decoration` around it, fits the screen's work area; 1 where none
// does, or the desktop gives no usable scale. Sizes in device pixels.
int window_scale(int picture_width, int picture_height, double desktop_scale, int work_width, int work_height,
                 int decoration_width, int decoration_height);
