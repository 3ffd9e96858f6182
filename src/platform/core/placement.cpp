#include "core/placement.h"

#include <cstdint>

Placement place_picture(int picture_width, int picture_height, int target_width, int target_height,
                        PictureFit fit) {
    if (target_width < 1 || target_height < 1 || picture_width < 1 || picture_height < 1) return {0, 0, 0, 0};
    int width = picture_width, height = picture_height;
    if (fit == PictureFit::scaled_to_fit) {
        // Wider than the picture's shape: the height is full, the width follows.
        const bool wider = std::int64_t(target_width) * picture_height > std::int64_t(target_height) * picture_width;
        width = wider ? int(std::int64_t(target_height) * picture_width / picture_height) : target_width;
        height = wider ? target_height : int(std::int64_t(target_width) * picture_height / picture_width);
    }
    return {(target_width - width) / 2, (target_height - height) / 2, width, height};
}

int window_scale(int picture_width, int picture_height, double desktop_scale, int work_width, int work_height,
                 int decoration_width, int decoration_height) {
    // Nothing on a real screen is drawn beyond a few times its size; the cap
    // keeps the products below far from overflowing.
    constexpr int largest_scale = 16;
    if (!(desktop_scale >= 2.0)) return 1;  // also NaN
    const int wanted = desktop_scale >= largest_scale ? largest_scale : int(desktop_scale);
    for (int scale = wanted; scale > 1; --scale) {
        const std::int64_t width = std::int64_t(picture_width) * scale + decoration_width;
        const std::int64_t height = std::int64_t(picture_height) * scale + decoration_height;
        if (width <= work_width && height <= work_height) return scale;
    }
    return 1;
}
