// The headless window backend: the contract of window.h over HeadlessWindow.
#include <algorithm>
#include <cstring>

#include "headless/headless_window.h"

// Made on the first call and never deleted, so the test and the backend share one record for the
// whole run.
HeadlessWindow& headless_window() {
    static HeadlessWindow* instance = new HeadlessWindow;
    return *instance;
}

// A refused open returns before any field changes; a successful one clears what an earlier open
// recorded, though refused_presents and pumps keep counting.
bool window_open(const char* title, std::string& reason) {
    HeadlessWindow& w = headless_window();
    if (w.refuse_open) {
        reason = w.refusal;
        return false;
    }
    w.open = true;
    w.title = title;
    w.full_screen = false;
    w.switches = 0;
    w.presents.clear();
    w.closing.clear();
    w.shown = false;
    w.presented_while_hidden = false;
    w.picture.fill(0xFF000000u);
    return true;
}

void window_show() {
    HeadlessWindow& w = headless_window();
    if (w.while_showing) w.while_showing();
    w.shown = true;
}

bool window_present(const Pixel* frame, int first, int last) {
    HeadlessWindow& w = headless_window();
    // Recorded before the refusal check, so a refused present made while hidden counts too.
    if (!w.shown) w.presented_while_hidden = true;
    if (w.refuse_present) {
        ++w.refused_presents;
        return false;
    }
    w.presents.push_back({first, last});
    if (frame == w.picture.data()) return true;  // drawn in place
    const std::size_t offset = std::size_t(first) * window_width;
    std::copy_n(frame + offset, std::size_t(last - first + 1) * window_width, w.picture.begin() + offset);
    return true;
}

Pixel* window_frame_memory() {
    HeadlessWindow& w = headless_window();
    // Offered only between window_open and window_destroy, which clears `open`.
    return w.offer_memory && w.open ? w.picture.data() : nullptr;
}

bool window_read_keyboard(std::uint8_t* key_state) {
    HeadlessWindow& w = headless_window();
    if (!w.keyboard_readable) return false;
    std::memcpy(key_state, w.keyboard.data(), w.keyboard.size());
    return true;
}

void window_pump_events(WindowEvents& events) {
    HeadlessWindow& w = headless_window();
    ++w.pumps;
    // The test's events are handed over whole, then cleared; `active` carries over, so the next
    // pump reports the same activity with no change.
    events = w.pending;
    w.pending = WindowEvents{};
    w.pending.active = events.active;
}

void window_switch_full_screen() {
    HeadlessWindow& w = headless_window();
    w.full_screen = !w.full_screen;
    ++w.switches;
    // As window.h asks: active from the switch on, no change reported.
    w.pending.active = true;
}

bool window_leave_full_screen() {
    HeadlessWindow& w = headless_window();
    w.closing.push_back("leave full screen");
    // The returned value is whether the window was in full screen before this call.
    const bool was = w.full_screen;
    w.full_screen = false;
    return was;
}

void window_destroy() {
    HeadlessWindow& w = headless_window();
    w.closing.push_back("destroy");
    w.open = false;
}

void window_restore_screen_saver() { headless_window().closing.push_back("restore screen saver"); }

void window_quit() { headless_window().closing.push_back("quit"); }
