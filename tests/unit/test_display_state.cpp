// The headless display state: opening, the frame nesting with the display
// lock, the line ranges of unlock_screen and the presenting side.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "display/display_state.h"
#include "platform.h"
#include "test_display_support.h"

namespace {

// Each test starts with the display state freshly opened and no line marked. The parameterised
// tests call SetUp again to reset between runs, and reopening also drops any lock the scene still
// holds.
class DisplayStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        open_display_state();
        clear_marks();
    }
    void TearDown() override { close_display_state(); }
};

// Closing and reopening must repaint the frame opaque black, clear every mark and held key, and
// reset nesting to 0, yet leave the key queue's slots and indices exactly as they were.
TEST_F(DisplayStateTest, OpensBlackWithNothingMarkedAndKeysReleasedButKeepsQueuedKeys) {
    DisplayState& d = display();
    close_display_state();
    d.frame.fill(0x12345678);
    d.changed_lines.fill(1);
    d.key_state.fill(1);
    // One queued key: slot 3 is written, so write_index is one past the read_index of 3.
    d.key_queue.slots[3] = 27;
    d.key_queue.write_index = 4;
    d.key_queue.read_index = 3;
    open_display_state();
    EXPECT_TRUE(d.open);
    EXPECT_TRUE(std::all_of(d.frame.begin(), d.frame.end(), [](Pixel p) { return p == 0xFF000000u; }));
    EXPECT_EQ(marked_count(), 0);
    EXPECT_TRUE(std::all_of(d.key_state.begin(), d.key_state.end(), [](auto k) { return k == 0; }));
    EXPECT_EQ(d.key_queue.slots[3], 27);
    EXPECT_EQ(d.key_queue.write_index, 4);
    EXPECT_EQ(d.key_queue.read_index, 3);
    EXPECT_EQ(d.nesting, 0);
    // The queue is emptied by hand here, because open_display_state leaves it as it was.
    d.key_queue = KeyQueue{};
}

struct RangeCase {
    int first_line, last_line;
    int marked_first, marked_last;  // marked_first > marked_last: nothing marked
};

// A negative first line clamps to 0 and a negative last line to 599, so {-50, 10} marks 0..10 and
// {10, -7} marks 10..599. A last line above 599, a first line above 599, or a first line past the
// last marks nothing: {5, 600} and {300, 200} mark no line.
const RangeCase range_cases[] = {
    {1, 0, 0, -1},      {-1, -1, 0, 599},  {0, 599, 0, 599},  {-50, 10, 0, 10},  {10, -7, 10, 599},
    {-3, -9, 0, 599},   {5, 600, 0, -1},   {600, 599, 0, -1}, {599, 599, 599, 599}, {0, 0, 0, 0},
    {300, 200, 0, -1},  {598, 1000, 0, -1}, {700, -1, 0, -1},
};

class UnlockRanges : public DisplayStateTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(UnlockRanges, MarkExactlyTheClampedRange) {
    const RangeCase c = GetParam();
    // Each range is tried both as the end of a frame (nesting 1, lock held) and as an unmatched
    // unlock. Either way nesting must end at 0 and the lock must end free.
    for (const bool inside_frame : {true, false}) {
        SetUp();
        if (inside_frame) lock_screen();
        unlock_screen(c.first_line, c.last_line);
        const LineRange span = marked_span();
        EXPECT_EQ(span.first <= span.last, c.marked_first <= c.marked_last);
        if (c.marked_first <= c.marked_last) {
            EXPECT_EQ(span.first, c.marked_first);
            EXPECT_EQ(span.last, c.marked_last);
            EXPECT_EQ(marked_count(), c.marked_last - c.marked_first + 1);
        } else {
            EXPECT_EQ(marked_count(), 0);
        }
        EXPECT_EQ(display().nesting, 0);
        EXPECT_TRUE(lock_free_for_another_thread());
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, UnlockRanges, ::testing::ValuesIn(range_cases));

TEST_F(DisplayStateTest, LockIsTakenWhenTheCountLeavesZeroAndReleasedWhenItReturns) {
    EXPECT_TRUE(lock_free_for_another_thread());
    lock_screen();
    EXPECT_EQ(display().nesting, 1);
    // The lock is taken as nesting goes from 0 to 1 and is held across the inner levels.
    EXPECT_FALSE(lock_free_for_another_thread());
    lock_screen();
    lock_screen();
    EXPECT_EQ(display().nesting, 3);
    // A range with first > last marks no line, so these calls only lower the nesting count.
    unlock_screen(1, 0);
    unlock_screen(1, 0);
    EXPECT_EQ(display().nesting, 1);
    EXPECT_FALSE(lock_free_for_another_thread());
    unlock_screen(1, 0);
    EXPECT_EQ(display().nesting, 0);
    EXPECT_TRUE(lock_free_for_another_thread());
    // An unlock too many marks its lines but leaves the count at 0.
    unlock_screen(7, 9);
    EXPECT_EQ(display().nesting, 0);
    EXPECT_EQ(marked_count(), 3);
    EXPECT_TRUE(lock_free_for_another_thread());
}

TEST_F(DisplayStateTest, AFrameWaitsForAPassInProgress) {
    std::vector<int> order;
    std::mutex order_lock;
    auto note = [&](int step) {
        std::lock_guard<std::mutex> guard(order_lock);
        order.push_back(step);
    };
    // Holding the lock here stands in for a display pass, so the scene's lock_screen must block
    // until the unlock below. Only then can note(2) follow note(1).
    display().lock.lock();  // a display pass is running
    std::thread scene([&] {
        lock_screen();
        note(2);
        unlock_screen(-1, -1);
    });
    // Give the scene's thread time to reach the lock before the pass ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    note(1);
    display().lock.unlock();
    scene.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The range (-1, -1) marks every one of the 600 lines.
    EXPECT_EQ(marked_count(), 600);
}

TEST_F(DisplayStateTest, NothingHappensWhenNoDisplayIsOpen) {
    close_display_state();
    lock_screen();
    EXPECT_EQ(display().nesting, 0);
    EXPECT_TRUE(lock_free_for_another_thread());
    unlock_screen(-1, -1);
    EXPECT_EQ(marked_count(), 0);
    // With no display open, enter_level reports false, and lock_screen and unlock_screen change
    // nothing.
    EXPECT_FALSE(enter_level());
}

TEST_F(DisplayStateTest, ClosingReleasesALockTheSceneStillHolds) {
    lock_screen();
    lock_screen();
    // Dropping the scene's levels clears a nesting of 2 and frees the lock in one call. The close
    // below must do the same for a nesting of 1.
    release_scene_levels();
    EXPECT_EQ(display().nesting, 0);
    EXPECT_TRUE(lock_free_for_another_thread());
    lock_screen();
    close_display_state();
    EXPECT_FALSE(display().open);
    EXPECT_EQ(display().nesting, 0);
    EXPECT_TRUE(lock_free_for_another_thread());
}

TEST_F(DisplayStateTest, ReopeningReleasesALockTheSceneStillHolds) {
    lock_screen();
    open_display_state();
    EXPECT_EQ(display().nesting, 0);
    EXPECT_TRUE(lock_free_for_another_thread());
}

// The presenting side's view: one span from the first marked line to the
// last, however many separate ranges were marked, and clearing forgets them
// all without touching the picture.
TEST_F(DisplayStateTest, TheMarkedSpanCoversEveryMarkAndClearingForgetsThem) {
    DisplayState& d = display();
    for (int y = 0; y < display_height; ++y) {
        // Each line is filled with its own index, so the check below can tell whether clearing the
        // marks touched any pixel.
        std::fill_n(d.frame.begin() + y * display_width, display_width, Pixel(y));
    }
    unlock_screen(10, 12);
    unlock_screen(599, 599);
    EXPECT_EQ(marked_count(), 4);
    EXPECT_EQ(marked_span().first, 10);
    EXPECT_EQ(marked_span().last, 599);
    clear_marks();
    EXPECT_EQ(marked_count(), 0);
    // No marked lines is reported as a span whose first line is past its last.
    EXPECT_GT(marked_span().first, marked_span().last);
    for (int y = 0; y < display_height; ++y) {
        ASSERT_EQ(std::count(d.frame.begin() + y * display_width, d.frame.begin() + (y + 1) * display_width, Pixel(y)),
                  display_width)
            << "line " << y;
    }
}

}  // namespace
