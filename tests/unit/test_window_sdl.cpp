// The SDL backend's event handling fed real SDL events, on SDL's offscreen
// driver: key presses, releases and text in, the WindowEvents record out.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/key_translate.h"
#include "display/window.h"
#include "sdl/video_drivers.h"

namespace {

// Builds a zero-initialised keyboard event, so window ID and timestamp are 0. The pressed or
// released state follows the type: only SDL_KEYDOWN counts as pressed. A nonzero repeat marks an
// auto-repeat key-down.
SDL_Event key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod, Uint8 repeat = 0) {
    SDL_Event event{};
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event down(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0) { return key(SDL_KEYDOWN, scancode, sym, mod); }
// Same as down, but with repeat set to 1, so the backend sees an auto-repeat rather than a fresh
// press.
SDL_Event repeat(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0) {
    return key(SDL_KEYDOWN, scancode, sym, mod, 1);
}
SDL_Event up(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0) { return key(SDL_KEYUP, scancode, sym, mod); }

// SDL_strlcpy cuts the UTF-8 text to fit the event's fixed buffer and always ends it with a
// terminator.
SDL_Event text(const char* utf8) {
    SDL_Event event{};
    event.text.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
    return event;
}

// A window event with only its sub-type set, so it names no particular window.
SDL_Event window_event(Uint8 which) {
    SDL_Event event{};
    event.window.type = SDL_WINDOWEVENT;
    event.window.event = which;
    return event;
}

// Queues every event in order, then drains them all with a single window_pump_events call into a
// fresh record. A refused push is reported, but the pump still runs. Each event is copied because
// SDL_PushEvent takes a non-const pointer.
WindowEvents pump(const std::vector<SDL_Event>& in) {
    for (SDL_Event event : in) EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    WindowEvents events;
    window_pump_events(events);
    return events;
}

// Only the first key_count entries of keys hold queued keys. Copying them into a vector lets a
// failure print the whole queue.
std::vector<std::int32_t> keys_of(const WindowEvents& events) {
    return {events.keys.begin(), events.keys.begin() + events.key_count};
}

// Keeps the table rows short: special(72) stands for whatever special_key_code makes of 72.
constexpr std::int32_t special(int b) { return special_key_code(b); }

// SDL's offscreen driver, which window_open otherwise counts as no display,
// so the backend's event handling runs without an X server.
bool offscreen_driver(std::vector<VideoDriver>& drivers, std::string&) {
    // Offers just the offscreen driver and returns true, leaving the reason string empty.
    drivers.push_back({"offscreen", "SDL's offscreen driver", ""});
    return true;
}

class WindowSdl : public ::testing::Test {
protected:
    // The seam must be set before window_open, or the normal driver choice applies. The window is
    // opened and shown once for the whole suite, so every test shares it along with whatever focus
    // state the last test left.
    static void SetUpTestSuite() {
        choose_video_drivers = offscreen_driver;
        std::string reason;
        ASSERT_TRUE(window_open("test_window_sdl", reason)) << reason;
        window_show();
    }
    // The window is destroyed before the backend is shut down.
    static void TearDownTestSuite() {
        window_destroy();
        window_quit();
    }
    // Each test starts with the window active and nothing pending.
    void SetUp() override {
        // A test such as the focus-loss one leaves the window inactive. Shown, restored and
        // focus-gained bring it back. The second, empty pump checks that the active state holds
        // with no new events.
        pump({window_event(SDL_WINDOWEVENT_SHOWN), window_event(SDL_WINDOWEVENT_RESTORED),
              window_event(SDL_WINDOWEVENT_FOCUS_GAINED)});
        ASSERT_TRUE(pump({}).active);
    }
};

// Failure messages are tagged with name. full_screen_requests defaults to 0, so only rows that
// switch modes give it.
struct EventCase {
    const char* name;
    std::vector<SDL_Event> in;
    std::vector<std::int32_t> keys;
    int full_screen_requests = 0;
};

// Short names for the modifier masks the table's events carry.
constexpr Uint16 lctrl = KMOD_LCTRL, lalt = KMOD_LALT, ralt = KMOD_RALT, mode = KMOD_MODE, num = KMOD_NUM;

// Rows are pumped one after another against the same window. A key-down and the text that follows
// it make one entry: "a typed, released" gives one 'a', and holding it through two repeats gives
// three. A release alone adds nothing.
const EventCase event_cases[] = {
    {"a typed, released", {down(SDL_SCANCODE_A, 'a'), text("a"), up(SDL_SCANCODE_A, 'a')}, {'a'}},
    {"a held: one entry per auto-repeat",
     {down(SDL_SCANCODE_A, 'a'), text("a"), repeat(SDL_SCANCODE_A, 'a'), text("a"), repeat(SDL_SCANCODE_A, 'a'),
      text("a"), up(SDL_SCANCODE_A, 'a')},
     {'a', 'a', 'a'}},
    {"Up held", {down(SDL_SCANCODE_UP, SDLK_UP), repeat(SDL_SCANCODE_UP, SDLK_UP), repeat(SDL_SCANCODE_UP, SDLK_UP),
                 up(SDL_SCANCODE_UP, SDLK_UP)},
     {special(72), special(72), special(72)}},
    {"releases alone", {up(SDL_SCANCODE_A, 'a'), up(SDL_SCANCODE_UP, SDLK_UP), up(SDL_SCANCODE_RETURN, SDLK_RETURN)},
     {}},
    {"Esc, Enter, F1", {down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), down(SDL_SCANCODE_RETURN, SDLK_RETURN),
                        down(SDL_SCANCODE_F1, SDLK_F1)},
     {27, 13, special(59)}},
    {"Ctrl+Enter", {down(SDL_SCANCODE_LCTRL, SDLK_LCTRL, lctrl), down(SDL_SCANCODE_RETURN, SDLK_RETURN, lctrl)}, {10}},
    {"Ctrl+2 types character 0, not its text",
     {down(SDL_SCANCODE_2, '2', lctrl), text("2"), up(SDL_SCANCODE_2, '2', lctrl)}, {0}},
    {"é on its own key, then AltGr's € (above 255)",
     {down(SDL_SCANCODE_2, 0xE9), text("\xc3\xa9"), down(SDL_SCANCODE_E, 'e', mode), text("\xe2\x82\xac")},
     {0x82}},
    {"Shift+Tab", {down(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT)}, {special(15)}},
    {"F10 alone", {down(SDL_SCANCODE_F10, SDLK_F10), up(SDL_SCANCODE_F10, SDLK_F10)}, {}},
    {"Alt alone, Alt+x, Alt+F4",
     {down(SDL_SCANCODE_LALT, SDLK_LALT, lalt), down(SDL_SCANCODE_X, 'x', lalt), text("x"),
      down(SDL_SCANCODE_F4, SDLK_F4, lalt), up(SDL_SCANCODE_LALT, SDLK_LALT)},
     {}},
    {"right Alt+q where right Alt is Alt",
     {down(SDL_SCANCODE_RALT, SDLK_RALT, ralt), down(SDL_SCANCODE_Q, 'q', ralt), text("q"),
      up(SDL_SCANCODE_RALT, SDLK_RALT)},
     {}},
    {"AltGr+q where right Alt is the level-3 shift",
     {down(SDL_SCANCODE_RALT, SDLK_MODE, mode), down(SDL_SCANCODE_Q, 'q', mode), text("@"),
      up(SDL_SCANCODE_RALT, SDLK_MODE)},
     {'@'}},
    // The keypad goes by the key event's Num Lock, whatever text came with it.
    {"keypad 8, Num Lock off, the text says 8", {down(SDL_SCANCODE_KP_8, SDLK_KP_8), text("8")}, {special(72)}},
    {"keypad 8, Num Lock on, no text", {down(SDL_SCANCODE_KP_8, SDLK_KP_8, num)}, {'8'}},
    {"keypad 8, Num Lock on, held",
     {down(SDL_SCANCODE_KP_8, SDLK_KP_8, num), text("8"), repeat(SDL_SCANCODE_KP_8, SDLK_KP_8, num), text("8")},
     {'8', '8'}},
    {"keypad 5, Num Lock off, then a", {down(SDL_SCANCODE_KP_5, SDLK_KP_5), down(SDL_SCANCODE_A, 'a'), text("a")},
     {special(76), 'a'}},
    {"Ctrl+keypad 8, Num Lock on", {down(SDL_SCANCODE_KP_8, SDLK_KP_8, num | lctrl)}, {special(141)}},
    {"keypad * and Ctrl+keypad *",
     {down(SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY), text("*"),
      down(SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, lctrl), text("*")},
     {'*', special(150)}},
    {"the close request", {window_event(SDL_WINDOWEVENT_CLOSE)}, {close_key_code}},
    {"Alt+Enter held: one switch, nothing queued",
     {down(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt), repeat(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt),
      repeat(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt), up(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt)},
     {},
     1},
    {"right Alt+keypad Enter", {down(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, ralt)}, {}, 1},
    {"maximise", {window_event(SDL_WINDOWEVENT_MAXIMIZED)}, {}, 1},
};

// No row touches focus or minimising, so after each one the window must still be active and report
// no activation change.
TEST_F(WindowSdl, EventsToWhatThePassApplies) {
    for (const EventCase& c : event_cases) {
        const WindowEvents events = pump(c.in);
        EXPECT_EQ(keys_of(events), c.keys) << c.name;
        EXPECT_EQ(events.full_screen_requests, c.full_screen_requests) << c.name;
        EXPECT_FALSE(events.activation_changed) << c.name;
        EXPECT_TRUE(events.active) << c.name;
    }
}

TEST_F(WindowSdl, FocusAndMinimiseChangeActivation) {
    // An event paired with the active state it should leave.
    struct Step {
        Uint8 event;
        bool active;
    };
    // Starting active from SetUp, each step flips the state, so every single pump must report a
    // change.
    const Step steps[] = {
        {SDL_WINDOWEVENT_FOCUS_LOST, false}, {SDL_WINDOWEVENT_FOCUS_GAINED, true},
        {SDL_WINDOWEVENT_MINIMIZED, false},  {SDL_WINDOWEVENT_RESTORED, true},
        {SDL_WINDOWEVENT_HIDDEN, false},     {SDL_WINDOWEVENT_SHOWN, true},
    };
    // Each event gets its own pump, so the change flag is checked per step.
    for (const Step& step : steps) {
        const WindowEvents events = pump({window_event(step.event)});
        EXPECT_TRUE(events.activation_changed) << int(step.event);
        EXPECT_EQ(events.active, step.active) << int(step.event);
    }
    // Lost and back within one pump still counts as a change.
    const WindowEvents blink = pump({window_event(SDL_WINDOWEVENT_FOCUS_LOST), window_event(SDL_WINDOWEVENT_FOCUS_GAINED)});
    // The flag records any change during the pump, even when the final state matches the starting
    // one.
    EXPECT_TRUE(blink.activation_changed);
    EXPECT_TRUE(blink.active);
    // The flag covers one pump only: an empty pump afterwards reports no change.
    EXPECT_FALSE(pump({}).activation_changed);
}

// While inactive, Alt+Enter and maximise request no switch, but the close request still reaches
// the key queue.
TEST_F(WindowSdl, InactiveWindowSwitchesNothingButStillQueuesKeys) {
    // Only this test is affected: the next SetUp makes the window active again.
    pump({window_event(SDL_WINDOWEVENT_FOCUS_LOST)});
    const WindowEvents events = pump({down(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt), window_event(SDL_WINDOWEVENT_MAXIMIZED),
                                      window_event(SDL_WINDOWEVENT_CLOSE)});
    EXPECT_EQ(events.full_screen_requests, 0);
    EXPECT_EQ(keys_of(events), std::vector<std::int32_t>{close_key_code});
    EXPECT_FALSE(events.active);
}

// Repaint is false when nothing happened and true once an expose event arrives.
TEST_F(WindowSdl, ExposeAsksForTheWholePicture) {
    EXPECT_FALSE(pump({}).repaint);
    EXPECT_TRUE(pump({window_event(SDL_WINDOWEVENT_EXPOSED)}).repaint);
}

// 71 key-downs go into a record that holds 64. The first 7 F1 presses are dropped, so slot 0 still
// holds an F1 and the last slot holds Esc (27).
TEST_F(WindowSdl, AFullRecordDropsItsOldestKey) {
    std::vector<SDL_Event> in;
    for (int i = 0; i < 70; ++i) in.push_back(down(SDL_SCANCODE_F1, SDLK_F1));
    in.push_back(down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    const WindowEvents events = pump(in);
    ASSERT_EQ(events.key_count, 64);
    EXPECT_EQ(events.keys[63], 27);
    EXPECT_EQ(events.keys[0], special(59));
}

// Without a display the seam is not used: SDL would quietly pick its
// offscreen driver, and window_open must refuse that and say why. In a child
// started afresh, so the seam the other tests set is not there.
TEST(WindowSdlDeathTest, NoDisplayIsAFailureThatSaysSo) {
    // The threadsafe style runs the statement in a newly started child, so the variables removed
    // below are gone only there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With no display variables, window_open must fail. Its reason goes to stderr, where the regex
    // must find it, and exit code 0 stands for that refusal. _Exit skips destructors and atexit
    // handlers.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            std::string reason;
            const bool opened = window_open("test_window_sdl", reason);
            std::fprintf(stderr, "%s\n", reason.c_str());
            std::_Exit(opened ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "DISPLAY and WAYLAND_DISPLAY are unset");
}

// SDL starts in the C locale, and the environment is handed back as it was,
// set or unset, so nothing the program starts later sees the change.
TEST(WindowSdlDeathTest, OpeningLeavesTheLocaleEnvironmentAsItWas) {
    // Runs in a fresh child, like the test above, so changes to LC_ALL stay in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            choose_video_drivers = offscreen_driver;
            std::string seen;
            for (const char* outer : {"de_DE.UTF-8", static_cast<const char*>(nullptr)}) {
                // Two rounds, first with LC_ALL set and then with it unset. Each round must find
                // LC_ALL just as it was before opening.
                if (outer != nullptr) {
                    setenv("LC_ALL", outer, 1);
                } else {
                    unsetenv("LC_ALL");
                }
                std::string reason;
                // Exit code 2 tells a failed open apart from a wrong environment, which shows up
                // as a regex mismatch.
                if (!window_open("test_window_sdl", reason)) {
                    std::fprintf(stderr, "no window: %s\n", reason.c_str());
                    std::_Exit(2);
                }
                const char* after = std::getenv("LC_ALL");
                // A missing variable is recorded as "(unset)". The expected pattern escapes its
                // parentheses because it is a regex.
                seen += std::string(after != nullptr ? after : "(unset)") + ";";
                // Each round closes and shuts down the backend so the next window_open starts
                // afresh.
                window_destroy();
                window_quit();
            }
            std::fprintf(stderr, "LC_ALL after opening: %s\n", seen.c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "LC_ALL after opening: de_DE.UTF-8;\\(unset\\);");
}

}  // namespace
