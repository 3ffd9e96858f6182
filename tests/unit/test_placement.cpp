// Where the 800x600 picture lands: unscaled and centred in a window of any
// size, scaled to fit with whole-pixel bars in full screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>

#include "core/placement.h"

namespace {

// One row: its name (also the test's name), the target's size, the fit mode, and the expected
// rectangle as {x, y, width, height}.
struct PlacementCase {
    const char* name;
    int target_width, target_height;
    PictureFit fit;
    Placement expected;
};

// gtest prints a failing parameter through this operator, so it shows the row's name.
std::ostream& operator<<(std::ostream& out, const PlacementCase& c) { return out << c.name; }

constexpr PictureFit window = PictureFit::unscaled;
constexpr PictureFit full = PictureFit::scaled_to_fit;

// In a window the picture stays 800x600 and is centred by halving the spare space, truncated
// toward zero. For 1001 wide, 201 / 2 = 100, and the odd pixel goes right. For 640, -160 / 2 =
// -80. For 799, -1 / 2 = 0. In full screen the picture is scaled to fit: at 1280x800 the width is
// 800 * 4 / 3 = 1066.67, giving 1066, and x = (1280 - 1066) / 2 = 107. A 1x1 target gets height
// 0.75, which truncates to 0.
constexpr PlacementCase cases[] = {
    {"window_exact", 800, 600, window, {0, 0, 800, 600}},
    {"window_larger_even", 1000, 700, window, {100, 50, 800, 600}},
    {"window_odd_spare_pixels_go_right_and_down", 1001, 603, window, {100, 1, 800, 600}},
    {"window_smaller_than_the_picture", 640, 480, window, {-80, -60, 800, 600}},
    {"window_smaller_by_an_odd_amount", 799, 599, window, {0, 0, 800, 600}},
    {"window_narrower_and_taller", 700, 900, window, {-50, 150, 800, 600}},
    {"full_exact_4_3", 1024, 768, full, {0, 0, 1024, 768}},
    {"full_same_size", 800, 600, full, {0, 0, 800, 600}},
    {"full_wider_16_9", 1920, 1080, full, {240, 0, 1440, 1080}},
    {"full_wider_16_10", 1280, 800, full, {107, 0, 1066, 800}},
    {"full_taller_5_4", 1280, 1024, full, {0, 32, 1280, 960}},
    {"full_taller_odd_width", 1281, 1024, full, {0, 32, 1281, 960}},
    {"full_portrait", 1080, 1920, full, {0, 555, 1080, 810}},
    {"full_odd_spare_row", 1024, 769, full, {0, 0, 1024, 768}},
    {"full_smaller_than_the_picture", 640, 400, full, {53, 0, 533, 400}},
    {"full_one_pixel", 1, 1, full, {0, 0, 1, 0}},
    {"empty_target", 0, 600, full, {0, 0, 0, 0}},
    {"empty_window", 800, 0, window, {0, 0, 0, 0}},
};

class PicturePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PicturePlacement, LandsWhereTheRuleSays) {
    const PlacementCase& c = GetParam();
    const Placement p = place_picture(800, 600, c.target_width, c.target_height, c.fit);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
    // For full screen these invariants hold beyond the exact values in the rows. The empty results
    // are skipped because they have no bars to compare.
    if (c.fit == full && p.width > 0) {
        // Whole within the target, bars on opposite sides at most one pixel apart.
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        const int right = c.target_width - p.x - p.width, bottom = c.target_height - p.y - p.height;
        EXPECT_GE(right, p.x);
        EXPECT_LE(right - p.x, 1);
        EXPECT_GE(bottom, p.y);
        EXPECT_LE(bottom - p.y, 1);
        // One side is full; the shape is kept to within a pixel.
        EXPECT_TRUE(p.width == c.target_width || p.height == c.target_height);
        // The shape check means the width is within one pixel of height * 4 / 3. For 1066x800:
        // |639600 - 640000| = 400, which is at most 800.
        EXPECT_LE(std::abs(p.width * 600 - p.height * 800), 800);
    }
}

// Each test is named after its row, so the names must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, PicturePlacement, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A window's whole-number scale against desktop scales and screens, in
// device pixels. The decoration is a title bar and thin borders drawn at the
// desktop's scale.
struct ScaleCase {
    // Row name, also used as the test's name.
    const char* name;
    // The desktop's scale factor; a fractional value is expected to round down to a whole scale.
    double desktop_scale;
    // The usable screen area, in device pixels.
    int work_width, work_height;
    // Extra size the title bar and borders add to the window, in device pixels.
    int decoration_width, decoration_height;
    int expected;
};

std::ostream& operator<<(std::ostream& out, const ScaleCase& c) { return out << c.name; }

// A scale fits when 800 * s + decoration_width and 600 * s + decoration_height both fit the work
// area. At 3.0 on a 2560x1440 screen, 600 * 3 + 90 = 1890 > 1440, so the result falls back to 2,
// where 1290 <= 1440. At 2.0 with 1259 rows, 1200 + 60 = 1260 is one row too many, so the result
// is 1. A zero scale or one below 1 gives 1, and 1e12 is capped at 16.
constexpr ScaleCase scale_cases[] = {
    {"scale_1_small_screen", 1.0, 1024, 740, 2, 30, 1},
    {"scale_1_large_screen_stays_1", 1.0, 3840, 2160, 2, 30, 1},
    {"scale_1_25_rounds_down_to_1", 1.25, 2560, 1440, 3, 38, 1},
    {"scale_1_5_rounds_down_to_1", 1.5, 1920, 1080, 3, 45, 1},
    {"scale_2_with_room", 2.0, 2560, 2048, 4, 60, 2},
    {"scale_2_no_room_for_the_height", 2.0, 1920, 1080, 4, 60, 1},
    {"scale_2_exact_fit_without_decoration", 2.0, 1600, 1200, 0, 0, 2},
    {"scale_2_one_pixel_short_for_the_decoration", 2.0, 1600, 1259, 0, 60, 1},
    {"scale_2_5_rounds_down_to_2", 2.5, 2560, 1600, 5, 75, 2},
    {"scale_3_with_room", 3.0, 3840, 2160, 6, 90, 3},
    {"scale_3_falls_back_to_2_that_fits", 3.0, 2560, 1440, 6, 90, 2},
    {"scale_4_falls_back_to_3_that_fits", 4.0, 3840, 2160, 8, 120, 3},
    {"scale_2_screen_smaller_than_the_picture", 2.0, 1024, 768, 4, 60, 1},
    {"scale_2_portrait_screen", 2.0, 1440, 2560, 4, 60, 1},
    {"no_usable_scale_zero", 0.0, 3840, 2160, 0, 0, 1},
    {"no_usable_scale_below_1", 0.5, 3840, 2160, 0, 0, 1},
    {"huge_scale_capped", 1e12, 1 << 30, 1 << 30, 0, 0, 16},
};

class WindowScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(WindowScale, LargestWholeScaleNotAboveTheDesktopsThatFits) {
    const ScaleCase& c = GetParam();
    const int scale = window_scale(800, 600, c.desktop_scale, c.work_width, c.work_height, c.decoration_width,
                                   c.decoration_height);
    EXPECT_EQ(scale, c.expected);
    // The rule's own terms: never above the desktop's scale, and a scale
    // above 1 always fits.
    EXPECT_GE(scale, 1);
    if (scale > 1) {
        EXPECT_LE(scale, c.desktop_scale);
        // Widened to 64 bits before multiplying and adding, so this check cannot overflow whatever
        // scale comes back.
        EXPECT_LE(800 * std::int64_t(scale) + c.decoration_width, c.work_width);
        EXPECT_LE(600 * std::int64_t(scale) + c.decoration_height, c.work_height);
    }
}

INSTANTIATE_TEST_SUITE_P(DesktopsAndScreens, WindowScale, ::testing::ValuesIn(scale_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// NaN compares false with everything, yet the result must still be the fallback scale of 1.
TEST(WindowScale, NaNIsNoScale) {
    EXPECT_EQ(window_scale(800, 600, std::numeric_limits<double>::quiet_NaN(), 3840, 2160, 0, 0), 1);
}

}  // namespace
