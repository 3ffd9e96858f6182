// create_image: sizes, fill, and no image where none can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "display/display_state.h"
#include "platform.h"

namespace {

// The fixture opens the display state before each test and closes it after. It clears marks so the
// marked-span check in DrawsNothingOnTheDisplay sees only what that test did.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        open_display_state();
        clear_marks();
    }
    void TearDown() override { close_display_state(); }
};

// Only the first width pixels of each row are compared, stepping by stride, so any padding between
// width and stride is never read.
bool filled_with(const Image& image, Pixel value) {
    for (int j = 0; j < image.height; ++j) {
        const Pixel* row = image.pixels + j * image.stride;
        if (!std::all_of(row, row + image.width, [&](Pixel p) { return p == value; })) return false;
    }
    return true;
}

struct SizeCase {
    int width, height;
};

// Odd widths such as 233 and one-pixel strips like 1x3000 exercise rows whose stride may exceed
// their width.
constexpr SizeCase scene_sizes[] = {{800, 600}, {200, 244}, {233, 250}, {1, 1}, {1, 3000}, {3000, 1}};

TEST_F(ImageTest, HasTheAskedSizeAndTheAskedFill) {
    for (const SizeCase s : scene_sizes) {
        // Depth 0 and depth 32 are both accepted, and each must yield a 32-bit image.
        for (const int depth : {0, 32}) {
            Image* keyed = create_image(s.width, s.height, 0x12345678, depth, fill_with_transparent);
            Image* plain = create_image(s.width, s.height, 0x12345678, depth, 0);
            ASSERT_NE(keyed, nullptr);
            ASSERT_NE(plain, nullptr);
            for (const Image* image : {keyed, plain}) {
                EXPECT_EQ(image->width, s.width);
                EXPECT_EQ(image->height, s.height);
                EXPECT_EQ(image->depth, 32);
                EXPECT_GE(image->stride, s.width);
            }
            // With fill_with_transparent the colour argument 0x12345678 is ignored and every pixel
            // is transparent_colour. With flags 0 that colour fills the image.
            EXPECT_TRUE(filled_with(*keyed, transparent_colour)) << s.width << "x" << s.height;
            EXPECT_TRUE(filled_with(*plain, 0x12345678)) << s.width << "x" << s.height;
            release_image(keyed);
            release_image(plain);
        }
    }
}

TEST_F(ImageTest, DrawsNothingOnTheDisplay) {
    Image* image = create_image(800, 600, 0, 0, fill_with_transparent);
    ASSERT_NE(image, nullptr);
    const DisplayState& d = display();
    // A freshly opened display frame is all 0xFF000000. Making an image must leave it, and the
    // marked span, untouched.
    EXPECT_TRUE(std::all_of(d.frame.begin(), d.frame.end(), [](Pixel p) { return p == 0xFF000000u; }));
    // An empty marked span is one whose first exceeds its last.
    EXPECT_EQ(marked_span().first > marked_span().last, true);
    release_image(image);
}

TEST_F(ImageTest, NoImageForSizesBelowOne) {
    // The INT_MIN cases check that sizes far below one are refused rather than wrapped.
    constexpr SizeCase bad_sizes[] = {{0, 10}, {10, 0}, {0, 0}, {-1, 10}, {10, -1}, {INT_MIN, INT_MIN}, {INT_MIN, 5}};
    for (const SizeCase s : bad_sizes) {
        EXPECT_EQ(create_image(s.width, s.height, 0, 0, fill_with_transparent), nullptr)
            << s.width << "x" << s.height;
    }
}

TEST_F(ImageTest, NoImageWhenMemoryCannotBeHad) {
    // 2^64 bytes cannot even be counted in a size_t without care; 4 TiB can,
    // but no allocator of this machine will hand it out.
    EXPECT_EQ(create_image(INT_MAX, INT_MAX, 0, 0, fill_with_transparent), nullptr);
    // (1<<20) squared is 2^40 pixels.
    EXPECT_EQ(create_image(1 << 20, 1 << 20, 0, 0, fill_with_transparent), nullptr);
    // The unfilled path must also fail cleanly.
    EXPECT_EQ(create_image(INT_MAX, 1 << 20, 0, 0, 0), nullptr);
    // Failure leaves the program able to make images.
    Image* image = create_image(2, 2, 0, 0, fill_with_transparent);
    EXPECT_NE(image, nullptr);
    release_image(image);
}

TEST_F(ImageTest, NoImageForADepthOtherThanTheDisplays) {
    // Every depth except 0 and 32 is refused, negative ones included.
    for (const int depth : {8, 16, 24, 31, 64, -32}) {
        EXPECT_EQ(create_image(10, 10, 0, depth, fill_with_transparent), nullptr) << depth;
    }
}

TEST_F(ImageTest, NoImageWithoutADisplay) {
    // TearDown closes the display again, so it is reopened before the test ends.
    close_display_state();
    EXPECT_EQ(create_image(800, 600, 0, 0, fill_with_transparent), nullptr);
    open_display_state();
    Image* image = create_image(800, 600, 0, 0, fill_with_transparent);
    EXPECT_NE(image, nullptr);
    release_image(image);
    // Releasing nullptr is called here and must return without harm.
    release_image(nullptr);
}

}  // namespace
