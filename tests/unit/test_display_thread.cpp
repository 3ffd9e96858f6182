// The display thread beside the scene's thread, over the headless window:
// passes and frames take turns at the display lock, keys cross from the
// window's events to read_key, each pass applies what the window reported,
// and end_program closes everything in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/key_translate.h"
#include "display/display_state.h"
#include "display/display_thread.h"
#include "headless/headless_window.h"
#include "platform.h"
#include "test_display_support.h"

namespace {

constexpr float whole_circle = 6.2831859f;

class HeadlessDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        headless_window() = HeadlessWindow{};
        ASSERT_EQ(open_screen(800, 600, 32, 0, 0, 0), 0) << display_error();
        // Each test starts once the window is shown and its first picture presented.
        for (int tries = 0; tries < 5000 && !presented(); ++tries) sleep_ms(2);
        ASSERT_TRUE(presented()) << "the opened window presented nothing";
    }
    static bool presented() {
        std::lock_guard<std::mutex> guard(display().lock);
        return !headless_window().presents.empty();
    }
    void TearDown() override {
        std::int32_t code = 0;
        while (take_key(display().key_queue, code)) {
        }
        close_screen();
    }
};

// The scene draws and reads keys while the display thread presents and a
// third thread plays the window, handing keys to the next pump. Every key
// arrives once and in order, and each frame is presented whole: a frame is
// one colour over all 600 lines, so a present that overlapped the drawing
// would leave a mixed picture in the window.
TEST_F(HeadlessDisplay, SceneAndDisplayThreadShareKeysAndFrames) {
    constexpr int key_count = 400;
    std::atomic<bool> typing_done{false};
    std::thread typist([&] {
        for (int key = 1; key <= key_count; ++key) {
            for (;;) {
                {
                    std::lock_guard<std::mutex> guard(display().lock);
                    const KeyQueue& q = display().key_queue;
                    WindowEvents& pending = headless_window().pending;
                    // Never overfill, so no key is pushed out: every key must arrive.
                    if ((q.write_index - q.read_index + 16) % 16 + pending.key_count < 10) {
                        add_key(pending, special_key_code(key % 200 + 1));
                        break;
                    }
                }
                std::this_thread::yield();
            }
        }
        typing_done = true;
    });

    Image* picture = create_image(800, 600, 0, 0, 0);
    ASSERT_NE(picture, nullptr);
    std::vector<std::string> keys;
    int frames = 0;
    // Once every key is typed, the last ones reach the queue within a pass or
    // two; a thousand passes later a missing key is lost, not late.
    int passes_when_typed = -1;
    bool keys_lost = false;
    while (keys.size() < std::size_t(key_count) && !keys_lost) {
        const Pixel colour = 0xFF000000u | Pixel(frames * 0x010203);
        std::fill_n(picture->pixels, 800 * 600, colour);
        lock_screen();
        put_opaque(0.0f, 0.0f, picture);
        fill_circle(400.0f, 300.0f, 8.0f, colour, 1.0f, 0.0f, whole_circle);
        // The frame is drawn under the one lock: no pass can see it half done.
        EXPECT_EQ(display().frame[0], colour);
        EXPECT_EQ(display().frame[800 * 600 - 1], colour);
        unlock_screen(-1, -1);
        {
            // Whatever the window shows is one whole frame.
            std::lock_guard<std::mutex> guard(display().lock);
            const auto& shown = headless_window().picture;
            EXPECT_EQ(std::count(shown.begin(), shown.end(), shown[0]), 800 * 600);
            const int passes = headless_window().pumps;
            if (typing_done && passes_when_typed < 0) passes_when_typed = passes;
            keys_lost = passes_when_typed >= 0 && passes - passes_when_typed > 1000;
        }
        EXPECT_FALSE(key_down(57));
        std::string key = read_key();
        if (!key.empty()) keys.push_back(key);
        ++frames;
    }
    typist.join();
    ASSERT_FALSE(keys_lost) << keys.size() << " of " << key_count << " keys arrived";
    for (int key = 1; key <= key_count; ++key) {
        ASSERT_EQ(keys[std::size_t(key - 1)], encode_key(special_key_code(key % 200 + 1)));
    }
    release_image(picture);
}

TEST_F(HeadlessDisplay, PassesPresentWhatTheSceneMarks) {
    lock_screen();
    unlock_screen(10, 20);
    // Within a few passes the marks are taken and cleared by the display thread.
    for (int tries = 0; tries < 500; ++tries) {
        {
            std::lock_guard<std::mutex> guard(display().lock);
            if (marked_span().first > marked_span().last) {
                ASSERT_FALSE(headless_window().presents.empty());
                EXPECT_EQ(headless_window().presents.back().first, 10);
                EXPECT_EQ(headless_window().presents.back().last, 20);
                return;
            }
        }
        sleep_ms(2);
    }
    FAIL() << "no display pass presented the marked lines";
}

TEST_F(HeadlessDisplay, SecondOpenFailsAndUnsupportedModesAreRefused) {
    EXPECT_NE(open_screen(800, 600, 32, 0, 0, 0), 0);
    EXPECT_STRNE(display_error(), "");
    close_screen();
    EXPECT_NE(open_screen(640, 480, 32, 0, 0, 0), 0);
    EXPECT_NE(open_screen(800, 600, 16, 0, 0, 0), 0);
    EXPECT_NE(open_screen(800, 600, 32, 2, 0, 0), 0);
    EXPECT_NE(open_screen(800, 600, 32, 0, 1, 0), 0);
    EXPECT_FALSE(display().open);
    EXPECT_EQ(open_screen(800, 600, 32, 1, 0, 60), 0) << display_error();
    EXPECT_STREQ(display_error(), "");
}

void print_step(const char* step) {
    std::fprintf(stderr, "[%s]", step);
    std::fflush(stderr);
}

// end_program in a child process: with a frame still open two levels deep it
// releases the lock (else the display thread would never end), closes in
// order and ends the process with the code it was given.
// In full screen, leaving it comes first.
TEST(EndProgram, ClosesInOrderAndExitsWithItsCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            set_shutdown_trace(print_step);
            if (open_screen(800, 600, 32, 0, 0, 0) != 0) std::exit(100);
            {
                std::lock_guard<std::mutex> guard(display().lock);
                headless_window().pending.full_screen_requests = 1;
            }
            for (bool switched = false; !switched; sleep_ms(1)) {
                std::lock_guard<std::mutex> guard(display().lock);
                switched = headless_window().full_screen;
            }
            lock_screen();
            lock_screen();
            end_program(7);
        },
        ::testing::ExitedWithCode(7),
        "^\\[display passes stopped\\]\\[full screen left\\]\\[window destroyed\\]"
        "\\[screen saver restored\\]\\[display state discarded\\]$");
}

TEST(EndProgram, WithoutADisplayStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(end_program(3), ::testing::ExitedWithCode(3), "");
}

TEST(OpenScreen, AWindowThatCannotOpenIsAFailureWithItsReason) {
    headless_window() = HeadlessWindow{};
    headless_window().refuse_open = true;
    headless_window().refusal = "no screen here";
    EXPECT_NE(open_screen(800, 600, 32, 0, 0, 0), 0);
    EXPECT_STREQ(display_error(), "no screen here");
    EXPECT_FALSE(display().open);
    EXPECT_EQ(create_image(8, 8, 0, 0, 0), nullptr);
    headless_window() = HeadlessWindow{};
}

// open_screen returns once the window exists. Showing it waits for the window
// manager, and the scene loads and may draw meanwhile: here the showing lasts
// until the scene has drawn a frame, or the scene draws nothing. Either way
// the first pass comes after the showing and presents the whole frame, that
// first one or black, so that a window system that shows a window only with
// its first picture shows it at once.
TEST(OpenScreen, TheWindowIsShownBesideTheSceneAndThenPresentedWhole) {
    for (const bool scene_draws : {true, false}) {
        SCOPED_TRACE(scene_draws ? "the scene draws while the window is shown" : "the scene draws nothing");
        headless_window() = HeadlessWindow{};
        std::atomic<bool> drawn{false};
        std::atomic<bool> show_gave_up{false};
        if (scene_draws) {
            headless_window().while_showing = [&] {
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!drawn.load()) {
                    if (std::chrono::steady_clock::now() > give_up) {
                        show_gave_up = true;
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            };
        }
        ASSERT_EQ(open_screen(800, 600, 32, 0, 0, 0), 0) << display_error();
        const Pixel colour = scene_draws ? 0xFF336699u : 0xFF000000u;
        Image* picture = create_image(800, 600, 0, 0, 0);
        ASSERT_NE(picture, nullptr);
        if (scene_draws) {
            std::fill_n(picture->pixels, 800 * 600, colour);
            lock_screen();
            put_opaque(0.0f, 0.0f, picture);
            unlock_screen(-1, -1);
            drawn = true;
        }
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (bool presented = false; !presented && std::chrono::steady_clock::now() < give_up;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> guard(display().lock);
            presented = !headless_window().presents.empty();
        }
        {
            std::lock_guard<std::mutex> guard(display().lock);
            const HeadlessWindow& w = headless_window();
            EXPECT_FALSE(show_gave_up) << "the window was shown before open_screen returned";
            ASSERT_FALSE(w.presents.empty()) << "nothing presented after the window was shown";
            EXPECT_TRUE(w.shown);
            EXPECT_FALSE(w.presented_while_hidden);
            EXPECT_EQ(w.presents.front().first, 0);
            EXPECT_EQ(w.presents.front().last, 599);
            EXPECT_EQ(std::count(w.picture.begin(), w.picture.end(), colour), 800 * 600);
        }
        release_image(picture);
        close_screen();
    }
    headless_window() = HeadlessWindow{};
}

// Single passes, run on this thread in the display thread's place.
class DisplayPass : public ::testing::Test {
protected:
    void SetUp() override {
        headless_window() = HeadlessWindow{};
        open_display_state();
        std::string reason;
        ASSERT_TRUE(window_open("pass", reason));
        window_show();
        set_window_active(false);
        clear_marks();
    }
    void TearDown() override {
        std::int32_t code = 0;
        while (take_key(display().key_queue, code)) {
        }
        set_window_active(false);
        close_display_state();
    }
    static void activate() {
        headless_window().pending.activation_changed = true;
        headless_window().pending.active = true;
        run_display_pass();
        headless_window().presents.clear();
    }
};

// A line marked alone reaches the window, at the top, in the middle and at
// the bottom, and no other line changes there.
TEST_F(DisplayPass, PresentsASingleMarkedLine) {
    for (int line : {0, 300, 599}) {
        const Pixel colour = 0xFF000000u | Pixel(line + 1);
        std::fill(display().frame.begin(), display().frame.end(), colour);
        auto expected = headless_window().picture;
        std::fill_n(expected.begin() + line * 800, 800, colour);
        lock_screen();
        unlock_screen(line, line);
        run_display_pass();
        EXPECT_TRUE(headless_window().picture == expected) << "after marking line " << line;
        EXPECT_EQ(marked_count(), 0);
        // A pass with nothing marked presents nothing.
        const std::size_t presents = headless_window().presents.size();
        run_display_pass();
        EXPECT_EQ(headless_window().presents.size(), presents);
    }
}

TEST_F(DisplayPass, QueuesTheWindowsKeysInOrder) {
    for (std::int32_t code : {std::int32_t('a'), close_key_code, 27, special_key_code(72)}) add_key(headless_window().pending, code);
    run_display_pass();
    EXPECT_EQ(read_key(), "a");
    EXPECT_EQ(read_key(), "\xffk");
    EXPECT_EQ(read_key(), "\x1b");
    EXPECT_EQ(read_key(), "\xffH");
    EXPECT_EQ(read_key(), "");
}

// key_state follows the keyboard only while the window is active; every
// change of activation clears it and marks every line, and a keyboard that
// cannot be read leaves it as it was.
TEST_F(DisplayPass, KeyStateFollowsTheKeyboardOnlyWhileActive) {
    headless_window().keyboard[57] = 1;
    run_display_pass();
    EXPECT_FALSE(key_down(57)) << "inactive: no refresh";
    activate();
    EXPECT_EQ(marked_count(), 600);
    run_display_pass();
    EXPECT_TRUE(key_down(57));
    EXPECT_EQ(headless_window().presents.size(), 1u);

    headless_window().keyboard_readable = false;
    headless_window().keyboard[57] = 0;
    run_display_pass();
    EXPECT_TRUE(key_down(57)) << "an unreadable keyboard changes nothing";

    headless_window().keyboard_readable = true;
    headless_window().keyboard[57] = 1;
    headless_window().pending.activation_changed = true;
    headless_window().pending.active = false;
    run_display_pass();
    EXPECT_FALSE(key_down(57)) << "focus lost";
    EXPECT_EQ(marked_count(), 600);
    run_display_pass();
    EXPECT_FALSE(key_down(57)) << "no refresh while inactive";

    // Lost and regained within one pump is still a change: cleared, then refreshed.
    activate();
    run_display_pass();
    EXPECT_TRUE(key_down(57));
    headless_window().pending.activation_changed = true;
    headless_window().pending.active = true;
    run_display_pass();
    EXPECT_FALSE(key_down(57));
    EXPECT_EQ(marked_count(), 600);
}

TEST_F(DisplayPass, FullScreenRequestsSwitchAndRepaintsShowTheWholePicture) {
    activate();
    headless_window().keyboard[57] = 1;
    headless_window().pending.full_screen_requests = 1;
    run_display_pass();
    EXPECT_EQ(headless_window().switches, 1);
    EXPECT_TRUE(headless_window().full_screen);
    EXPECT_EQ(marked_count(), 600) << "the next pass presents the whole frame";
    EXPECT_TRUE(window_is_active());
    EXPECT_TRUE(key_down(57)) << "the switch is no change of activation: held keys stay held";
    run_display_pass();
    EXPECT_EQ(marked_count(), 0);

    headless_window().presents.clear();
    std::fill(display().frame.begin(), display().frame.end(), 0xFF123456u);
    headless_window().pending.repaint = true;
    run_display_pass();
    ASSERT_EQ(headless_window().presents.size(), 1u);
    EXPECT_EQ(headless_window().presents[0].first, 0);
    EXPECT_EQ(headless_window().presents[0].last, 599);
    EXPECT_EQ(headless_window().picture[799 * 600 + 10], 0xFF123456u);
}

// A present the window cannot take yet (every buffer it could show the
// lines in still on screen) leaves them marked, and the next pass presents
// them, though the scene has drawn nothing since: marked lines, and the
// whole picture a repaint asked for.
TEST_F(DisplayPass, LinesTheWindowCouldNotShowYetArePresentedByTheNextPass) {
    struct Case {
        const char* name;
        int first, last;  // marked by the scene; -1 for none
        bool repaint;
        LineRange presented;
    };
    const Case cases[] = {
        {"marked lines", 100, 199, false, {100, 199}},
        {"a single marked line", 599, 599, false, {599, 599}},
        {"a repaint", -1, -1, true, {0, 599}},
    };
    Pixel colour = 0xFF00CC00u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++colour;
        std::fill(display().frame.begin(), display().frame.end(), colour);
        if (c.first >= 0) {
            lock_screen();
            unlock_screen(c.first, c.last);
        }
        headless_window().pending.repaint = c.repaint;
        headless_window().refuse_present = true;
        headless_window().refused_presents = 0;
        headless_window().presents.clear();
        const auto before = headless_window().picture;
        run_display_pass();
        EXPECT_EQ(headless_window().refused_presents, 1);
        EXPECT_TRUE(headless_window().picture == before) << "a refused present showed lines";
        EXPECT_EQ(marked_count(), c.presented.last - c.presented.first + 1) << "the lines not shown lost their marks";

        headless_window().refuse_present = false;
        run_display_pass();
        ASSERT_EQ(headless_window().presents.size(), 1u) << "the next pass presented nothing";
        EXPECT_EQ(headless_window().presents[0].first, c.presented.first);
        EXPECT_EQ(headless_window().presents[0].last, c.presented.last);
        for (int line : {c.presented.first, c.presented.last}) {
            EXPECT_EQ(headless_window().picture[std::size_t(line) * 800 + 400], colour) << "line " << line;
        }
        EXPECT_EQ(marked_count(), 0);
    }
}

// The window counts as active after a switch. Focus lost in the same pump
// as the request makes the switch a change of activation back to active:
// the held keys start again from none, every line is marked, and the next
// pass reads the keyboard again.
TEST_F(DisplayPass, ASwitchAfterTheFocusWasLostMakesTheWindowActiveAgain) {
    activate();
    headless_window().keyboard[57] = 1;
    run_display_pass();
    ASSERT_TRUE(key_down(57));
    headless_window().pending.full_screen_requests = 1;
    headless_window().pending.activation_changed = true;
    headless_window().pending.active = false;
    run_display_pass();
    EXPECT_EQ(headless_window().switches, 1);
    EXPECT_TRUE(window_is_active());
    EXPECT_FALSE(key_down(57)) << "keys held before the focus was lost still count as held";
    EXPECT_EQ(marked_count(), 600);
    run_display_pass();
    EXPECT_TRUE(key_down(57)) << "active again, yet the keyboard was not read";
}

// Where the window offers memory it shows directly, the frame buffer moves
// there with its picture and the scene draws straight into the window; when
// the offer ends it moves back, picture and all.
TEST_F(DisplayPass, TheFrameBufferFollowsTheWindowsMemory) {
    auto all = [](const FrameBuffer& f, Pixel p) { return std::all_of(f.begin(), f.end(), [p](Pixel q) { return q == p; }); };
    display().frame.fill(0xFF0000AAu);
    headless_window().offer_memory = true;
    run_display_pass();
    ASSERT_EQ(display().frame.data(), headless_window().picture.data());
    EXPECT_TRUE(all(display().frame, 0xFF0000AAu)) << "the picture did not move with the frame buffer";

    lock_screen();
    display().frame.fill(0xFF00BB00u);
    unlock_screen(-1, -1);
    run_display_pass();
    ASSERT_FALSE(headless_window().presents.empty());
    EXPECT_EQ(headless_window().presents.back().first, 0);
    EXPECT_EQ(headless_window().presents.back().last, 599);

    headless_window().offer_memory = false;
    run_display_pass();
    ASSERT_EQ(display().frame.data(), display().own_frame.data());
    EXPECT_TRUE(all(display().frame, 0xFF00BB00u)) << "the picture did not come back with the frame buffer";
}

TEST(WindowEvents, AFullRecordKeepsTheNewestKeys) {
    WindowEvents events;
    for (int code = 1; code <= 70; ++code) add_key(events, code);
    ASSERT_EQ(events.key_count, 64);
    EXPECT_EQ(events.keys[0], 7);
    EXPECT_EQ(events.keys[63], 70);
}

}  // namespace
