#include "sdl/x11_window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop_scale.h"

namespace x11 {
namespace {

template <typename Function>
Function* xlib(const char* name) {
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    void* function = dlsym(library, name);
    dlclose(library);  // SDL keeps its own reference
    return reinterpret_cast<Function*>(function);
}

// The Xlib calls used here, all or none.
struct Calls {
    decltype(XInternAtom)* intern_atom = xlib<decltype(XInternAtom)>("XInternAtom");
    decltype(XGetWindowProperty)* get_property = xlib<decltype(XGetWindowProperty)>("XGetWindowProperty");
    decltype(XChangeProperty)* change_property = xlib<decltype(XChangeProperty)>("XChangeProperty");
    decltype(XFree)* free = xlib<decltype(XFree)>("XFree");
    decltype(XSetErrorHandler)* set_error_handler = xlib<decltype(XSetErrorHandler)>("XSetErrorHandler");
    decltype(XSync)* sync = xlib<decltype(XSync)>("XSync");
    bool ok() const { return intern_atom && get_property && change_property && free && set_error_handler && sync; }
};

// Frees what XGetWindowProperty hands back. Xlib hands back memory even for
// a property with no items, so whatever it gives is freed, however the
// reading ends.
struct PropertyFree {
    decltype(XFree)* free = nullptr;
    void operator()(unsigned long* data) const { free(data); }
};

// The 32-bit items of a property, as Xlib hands them back (longs): `count`
// of them, none where the property is missing or of another type.
struct Items {
    std::unique_ptr<unsigned long[], PropertyFree> data;
    unsigned long count = 0;
};

Items read_property(const Calls& x, Display* display, Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = x.intern_atom(display, name, True);
    if (property == None ||
        x.get_property(display, window, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) !=
            Success) {
        return {};
    }
    Items items{std::unique_ptr<unsigned long[], PropertyFree>(reinterpret_cast<unsigned long*>(data), {x.free}),
                count};
    if (data == nullptr || actual != type || format != 32) items.count = 0;
    return items;
}

}  // namespace

void set_black_background(Display* display, Window window) {
    auto set_background = xlib<decltype(XSetWindowBackground)>("XSetWindowBackground");
    if (set_background == nullptr) return;
    constexpr unsigned long true_colour_black = 0;
    set_background(display, window, true_colour_black);
}

bool has_gpu(Display* display) {
    auto query = xlib<decltype(XQueryExtension)>("XQueryExtension");
    if (query == nullptr) return false;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0, event = 0, error = 0;
        if (query(display, extension, &opcode, &event, &error)) return true;
    }
    return false;
}

void set_window_functions(Display* display, Window window, bool allow_resize) {
    const Calls x;
    if (!x.ok()) return;
    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
    constexpr unsigned long hints_functions = 1, hints_decorations = 2;
    constexpr unsigned long func_resize = 2, func_move = 4, func_minimize = 8, func_maximize = 16, func_close = 32;
    constexpr unsigned long decor_border = 2, decor_title = 8, decor_menu = 16, decor_minimize = 32,
                            decor_maximize = 64;
    long hints[5] = {long(hints_functions | hints_decorations),
                     long((allow_resize ? func_resize : 0) | func_move | func_minimize | func_maximize | func_close),
                     long(decor_border | decor_title | decor_menu | decor_minimize | decor_maximize), 0, 0};
    const Atom motif = x.intern_atom(display, "_MOTIF_WM_HINTS", False);
    x.change_property(display, window, motif, motif, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(hints), 5);
}

bool frame_extents_before_map(Display* display, Window window, int extents[4]) {
    const Calls x;
    auto send_event = xlib<decltype(XSendEvent)>("XSendEvent");
    if (!x.ok() || send_event == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    const Items manager = read_property(x, display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (manager.count == 0) return false;  // nobody to decorate it
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = x.intern_atom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    send_event(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    // A manager that supports the request answers within milliseconds; one
    // that does not costs this wait once, at start-up. The answer comes as a
    // property change, which the server reports to the window (SDL selects
    // property events), so between readings the thread waits for the server
    // to send anything rather than for a fixed pause.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (;;) {
        const Items got = read_property(x, display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (got.count >= 4) {
            for (int i = 0; i < 4; ++i) extents[i] = int(got.data[i]);
            return true;
        }
        if (std::chrono::steady_clock::now() >= give_up) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 2);
    }
}

void request_size(Display* display, Window window, int width, int height) {
    auto resize = xlib<decltype(XResizeWindow)>("XResizeWindow");
    auto flush = xlib<decltype(XFlush)>("XFlush");
    if (resize == nullptr || flush == nullptr) return;
    resize(display, window, unsigned(width), unsigned(height));
    flush(display);
}

void request_position(Display* display, Window window, int x, int y) {
    auto move = xlib<decltype(XMoveWindow)>("XMoveWindow");
    auto flush = xlib<decltype(XFlush)>("XFlush");
    if (move == nullptr || flush == nullptr) return;
    move(display, window, x, y);
    flush(display);
}

bool map_window(Display* display, Window window) {
    auto map_raised = xlib<decltype(XMapRaised)>("XMapRaised");
    auto attributes_of = xlib<decltype(XGetWindowAttributes)>("XGetWindowAttributes");
    auto sync = xlib<decltype(XSync)>("XSync");
    if (map_raised == nullptr || attributes_of == nullptr || sync == nullptr) return false;
    map_raised(display, window);
    sync(display, False);
    // A window manager maps a new window within milliseconds; waiting that
    // long keeps the window's dressing (see insist_on_maximise) before its
    // first picture. One that keeps the window hidden costs this wait once.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(map_wait_ms);
    for (;;) {
        XWindowAttributes attributes{};
        if (attributes_of(display, window, &attributes) == 0) return false;
        if (attributes.map_state != IsUnmapped) return true;
        if (std::chrono::steady_clock::now() >= give_up) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 2);
    }
}

bool maximise_refused(Display* display, Window window) {
    const Calls x;
    if (!x.ok()) return false;
    const Items actions = read_property(x, display, window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM);
    if (actions.count == 0) return false;
    const Atom maximise = x.intern_atom(display, "_NET_WM_ACTION_MAXIMIZE_HORZ", True);
    bool offered = false;
    for (unsigned long i = 0; i < actions.count; ++i) offered = offered || Atom(actions.data[i]) == maximise;
    return !offered;
}

bool right_alt_is_level3_shift(Display* display) {
    auto get_map = xlib<decltype(XkbGetMap)>("XkbGetMap");
    auto get_names = xlib<decltype(XkbGetNames)>("XkbGetNames");
    auto get_state = xlib<decltype(XkbGetState)>("XkbGetState");
    auto keysym_of = xlib<decltype(XkbKeycodeToKeysym)>("XkbKeycodeToKeysym");
    auto free_keyboard = xlib<decltype(XkbFreeKeyboard)>("XkbFreeKeyboard");
    if (!get_map || !get_names || !get_state || !keysym_of || !free_keyboard) return false;
    XkbStateRec state{};
    XkbDescPtr keyboard = get_map(display, 0, XkbUseCoreKbd);
    if (keyboard == nullptr) return false;
    bool level3 = false;
    if (get_state(display, XkbUseCoreKbd, &state) == Success &&
        get_names(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names != nullptr) {
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
            if (std::strncmp(keyboard->names->keys[code].name, "RALT", XkbKeyNameLength) != 0) continue;
            const KeySym sym = keysym_of(display, KeyCode(code), state.group, 0);
            level3 = sym == XK_ISO_Level3_Shift || sym == XK_Mode_switch;
            break;
        }
    }
    free_keyboard(keyboard, 0, True);
    return level3;
}

WindowManager window_manager(Display* display) {
    const Calls x;
    if (!x.ok()) return WindowManager::none;
    const Window root = DefaultRootWindow(display);
    const Items check = read_property(x, display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.count == 0) return WindowManager::none;
    // The check window must name itself, or the manager that set it is gone;
    // a window that no longer exists must not end the process through
    // Xlib's default error handler.
    const Window wm = Window(check.data[0]);
    x.sync(display, False);
    auto previous = x.set_error_handler([](Display*, XErrorEvent*) { return 0; });
    const Items self = read_property(x, display, wm, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    x.sync(display, False);
    x.set_error_handler(previous);
    const bool alive = self.count > 0 && Window(self.data[0]) == wm;
    if (!alive) return WindowManager::none;
    const Atom full_screen = x.intern_atom(display, "_NET_WM_STATE_FULLSCREEN", True);
    const Items supported = read_property(x, display, root, "_NET_SUPPORTED", XA_ATOM);
    bool found = false;
    for (unsigned long i = 0; i < supported.count; ++i) found = found || Atom(supported.data[i]) == full_screen;
    return found && full_screen != None ? WindowManager::with_full_screen : WindowManager::without_full_screen;
}

void forget_frame(Display* display, Window window) {
    const Calls x;
    if (!x.ok()) return;
    long none[4] = {0, 0, 0, 0};
    x.change_property(display, window, x.intern_atom(display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(none), 4);
    x.sync(display, False);
}

namespace {

// The bytes of the XSETTINGS manager's settings for the display's default
// screen (the owner of _XSETTINGS_S<screen>, its _XSETTINGS_SETTINGS), or
// none where no manager runs. A manager that goes away between the two
// requests must not end the process through Xlib's default error handler.
std::vector<unsigned char> xsettings_bytes(const Calls& x, Display* display) {
    auto selection_owner = xlib<decltype(XGetSelectionOwner)>("XGetSelectionOwner");
    if (selection_owner == nullptr) return {};
    const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
    const Atom selection_atom = x.intern_atom(display, selection.c_str(), True);
    const Atom property = x.intern_atom(display, "_XSETTINGS_SETTINGS", True);
    if (selection_atom == None || property == None) return {};
    const Window owner = selection_owner(display, selection_atom);
    if (owner == None) return {};
    // Settings run to a few kilobytes; this reads up to 256 KiB of them.
    constexpr long longest = 1 << 16;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    x.sync(display, False);
    auto previous = x.set_error_handler([](Display*, XErrorEvent*) { return 0; });
    const int status = x.get_property(display, owner, property, 0, longest, False, property, &actual, &format,
                                      &count, &after, &data);
    x.sync(display, False);
    x.set_error_handler(previous);
    std::vector<unsigned char> bytes;
    if (status == Success && data != nullptr && actual == property && format == 8) bytes.assign(data, data + count);
    if (data != nullptr) x.free(data);
    return bytes;
}

}  // namespace

double desktop_scale(Display* display) {
    const Calls x;
    auto resources = xlib<decltype(XResourceManagerString)>("XResourceManagerString");
    if (!x.ok() || resources == nullptr) return 1;
    const std::vector<unsigned char> settings = xsettings_bytes(x, display);
    return x11_desktop_scale(settings.data(), settings.size(), resources(display));
}

}  // namespace x11
