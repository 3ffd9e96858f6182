// The window's events: keys and the text they type, window events, and the
// window's activation followed event by event.
#include <SDL.h>

#include <cstdint>
#include <utility>

#include "core/key_translate.h"
#include "sdl/backend.h"
#include "sdl/x11_window.h"

namespace {

bool is_active(const Activation& a) { return a.focused && !a.minimised && a.shown; }

// Whether the layout makes right Alt its level-3 shift: SDL 2.26 reports the
// key as right Alt (KMOD_RALT) on every X11 layout, so the server is asked.
// Wayland's SDL names the shift KMOD_MODE itself.
bool right_alt_is_level3_shift() {
    Display* display = backend().x11.display;
    return display != nullptr && x11::right_alt_is_level3_shift(display);
}

unsigned modifiers_of(Uint16 mod) {
    unsigned modifiers = 0;
    if ((mod & KMOD_SHIFT) != 0) modifiers |= mod_shift;
    if ((mod & KMOD_CTRL) != 0) modifiers |= mod_ctrl;
    if ((mod & KMOD_LALT) != 0) modifiers |= mod_left_alt;
    // Right Alt is Alt unless the layout makes it the level-3 shift.
    if ((mod & KMOD_RALT) != 0) modifiers |= backend().keys.right_alt_is_altgr ? mod_altgr : mod_right_alt;
    if ((mod & KMOD_MODE) != 0) modifiers |= mod_altgr;
    if ((mod & KMOD_NUM) != 0) modifiers |= mod_num_lock;
    return modifiers;
}

void handle_key_down(const SDL_KeyboardEvent& event, WindowEvents& events) {
    Backend& b = backend();
    const SDL_Keycode sym = event.keysym.sym;
    const KeyStroke press{static_cast<int>(event.keysym.scancode),
                          (sym & SDLK_SCANCODE_MASK) == 0 && sym < 128 ? static_cast<int>(sym) : 0,
                          b.keys.modifiers};
    // SDL's Num Lock flag (in the event) and the X server's (in the text it
    // makes of the press) can disagree after Num Lock changes outside the
    // window: the keypad goes by the event alone, its text is dropped.
    b.keys.drop_text = keypad_types_itself(press.usage);
    if (is_full_screen_toggle(press)) {
        // One switch per press: an auto-repeat of a held Alt+Enter is swallowed.
        if (event.repeat == 0 && is_active(b.activation)) ++events.full_screen_requests;
        return;
    }
    if (const PressCode code = key_press(press); code.queued) add_key(events, code.code);
}

void handle_window_event(const SDL_WindowEvent& event, WindowEvents& events) {
    Backend& b = backend();
    Activation& a = b.activation;
    const bool was_active = is_active(a);
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            add_key(events, close_key_code);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            b.present.bars_to_paint = true;  // the bars too
            events.repaint = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A window manager that forces its own size: the picture keeps
            // its size, placed again in the new surface, and the window asks
            // for its size again, which it gets as soon as the manager allows.
            surface_will_change();
            events.repaint = true;
            // On X11 the window asks at once. A Wayland compositor follows
            // the window's own size only once the window has shown a
            // picture at the size it was given: it asks a few passes later.
            if (b.x11.display != nullptr) b.desktop.passes_off_size = window_size_wanted;
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // Full screen takes the place of a maximised window.
            a.minimised = false;
            if (is_active(a) && b.desktop.mode == ScreenMode::windowed) ++events.full_screen_requests;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: a.focused = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: a.focused = false; break;
        case SDL_WINDOWEVENT_MINIMIZED: a.minimised = true; break;
        case SDL_WINDOWEVENT_RESTORED: a.minimised = false; break;
        case SDL_WINDOWEVENT_SHOWN:
            a.shown = true;
            window_mapped();
            break;
        case SDL_WINDOWEVENT_HIDDEN: a.shown = false; break;
        default: break;
    }
    if (is_active(a) != was_active) events.activation_changed = true;
    events.active = is_active(a);
}

}  // namespace

bool window_read_keyboard(std::uint8_t* key_state) {
    int count = 0;
    // SDL's key state only moves when events are pumped; pumping here reads
    // the keyboard as it is now rather than as of the previous pass, so a
    // press reaches key_down one pass (10 ms or more) sooner. The events stay
    // queued for window_pump_events, which then takes them without pumping
    // again: one trip to the server per pass.
    SDL_PumpEvents();
    backend().keys.pumped = true;
    const Uint8* held = SDL_GetKeyboardState(&count);
    if (held == nullptr) return false;
    key_state_from_usages(held, count, key_state);
    return true;
}

void window_pump_events(WindowEvents& events) {
    Backend& b = backend();
    Keys& keys = b.keys;
    events.active = is_active(b.activation);
    if (!std::exchange(keys.pumped, false)) SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (event.type) {
            case SDL_KEYDOWN:
                // The layout is asked at each press of right Alt (a rare key),
                // so a change of layout or group is always seen.
                if (event.key.keysym.scancode == SDL_SCANCODE_RALT && event.key.repeat == 0) {
                    keys.right_alt_is_altgr = right_alt_is_level3_shift();
                }
                keys.modifiers = modifiers_of(event.key.keysym.mod);
                handle_key_down(event.key, events);
                break;
            case SDL_KEYUP:
                keys.modifiers = modifiers_of(event.key.keysym.mod);
                break;
            case SDL_TEXTINPUT: {
                // Text follows the key press it comes from.
                if (std::exchange(keys.drop_text, false)) break;
                const TypedCodes typed = text_codes(event.text.text, keys.modifiers);
                for (int i = 0; i < typed.count; ++i) add_key(events, typed.codes[static_cast<std::size_t>(i)]);
                break;
            }
            case SDL_WINDOWEVENT:
                handle_window_event(event.window, events);
                break;
            default:
                break;
        }
    }
    follow_decoration();
    keep_window_size();
    if (follow_output_scale()) events.repaint = true;
}
