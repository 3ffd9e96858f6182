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
