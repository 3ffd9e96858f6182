"""One Xlib connection to a test's X server, through ctypes: screenshots,
client messages and properties set as a window manager sets them, and the
server's screen saver."""

import ctypes
import ctypes.util


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
    ]


class _SaverInfo(ctypes.Structure):
    _fields_ = [
        ("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
        ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong),
    ]


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
        ("pad", ctypes.c_long * 12),  # the rest of the 24-long XEvent union
    ]


CLIENT_MESSAGE = 33
XA_ATOM = 4
PROP_MODE_REPLACE = 0
Z_PIXMAP = 2


class Shot:
    """Pixels of one screen rectangle, 0xRRGGBB each."""

    def __init__(self, x, y, width, height, data, stride):
        self.x, self.y, self.width, self.height = x, y, width, height
        self._data, self._stride = data, stride

    def pixel(self, x, y):
        """The pixel at screen position (x, y)."""
        o = (y - self.y) * self._stride + (x - self.x) * 4
        d = self._data
        return (d[o + 2] << 16) | (d[o + 1] << 8) | d[o]

    def colours(self, x, y, width, height, step=1):
        """The set of colours in a screen rectangle (every step-th pixel)."""
        found = set()
        for row in range(y, y + height, step):
            for col in range(x, x + width, step):
                found.add(self.pixel(col, row))
        return found

    def bgr(self, x, y, width, height):
        """A screen rectangle's pixels as bytes, blue, green and red for each,
        rows top first."""
        first = (y - self.y) * self._stride + (x - self.x) * 4
        block = bytearray().join(
            self._data[first + r * self._stride:first + r * self._stride + width * 4]
            for r in range(height))
        del block[3::4]
        return bytes(block)


class XConnection:
    """A connection to `display`; close() it before the server goes away:
    Xlib ends the whole process when its server goes away under an open one."""

    def __init__(self, display):
        self._x = x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        x.XSetScreenSaver.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int]
        x.XForceScreenSaver.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        self._xss = None
        self._xtst = None
        self._dpy = x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot connect to {display}")
        self.root = x.XDefaultRootWindow(self._dpy)

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None

    def _atom(self, name):
        return self._x.XInternAtom(self._dpy, name.encode(), 0)

    def paint_root(self, rgb):
        r, g, b = rgb
        self._x.XSetWindowBackground(self._dpy, self.root, (r << 16) | (g << 8) | b)
        self._x.XClearWindow(self._dpy, self.root)
        self._x.XSync(self._dpy, 0)

    def shot(self, x, y, width, height):
        """One screenshot of a screen rectangle."""
        image = self._x.XGetImage(self._dpy, self.root, x, y, width, height, ~0 & 0xFFFFFFFF, Z_PIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            img = image.contents
            assert img.bits_per_pixel == 32, img.bits_per_pixel
            data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
            return Shot(x, y, width, height, data, img.bytes_per_line)
        finally:
            self._x.XDestroyImage(image)

    def set_atoms(self, window, name, atom_names):
        """Sets an ATOM-list property (window None: the root window's), as a
        window manager sets _NET_WM_STATE or _NET_SUPPORTED."""
        values = (ctypes.c_ulong * len(atom_names))(*(self._atom(a) for a in atom_names))
        self._x.XChangeProperty(self._dpy, self.root if window is None else window, self._atom(name),
                                XA_ATOM, 32, PROP_MODE_REPLACE, values, len(atom_names))
        self._x.XSync(self._dpy, 0)

    def send_delete_window(self, window):
        """WM_DELETE_WINDOW straight to the window, as a window manager sends it."""
        event = _ClientMessage(type=CLIENT_MESSAGE, window=window, format=32,
                               message_type=self._atom("WM_PROTOCOLS"))
        event.data[0] = self._atom("WM_DELETE_WINDOW")
        event.data[1] = 0  # CurrentTime
        self._x.XSendEvent(self._dpy, window, 0, 0, ctypes.byref(event))
        self._x.XSync(self._dpy, 0)

    def set_screen_saver(self, timeout_seconds):
        """Sets the server's screen-saver timeout (0 turns it off) and resets it."""
        self._x.XSetScreenSaver(self._dpy, timeout_seconds, 0, 1, 1)
        self._x.XForceScreenSaver(self._dpy, 0)  # ScreenSaverReset
        self._x.XSync(self._dpy, 0)

    def screen_saver_state(self):
        """The MIT-SCREEN-SAVER state: 0 off, 1 on, 3 disabled (suspended)."""
        if self._xss is None:
            self._xss = ctypes.CDLL(ctypes.util.find_library("Xss") or "libXss.so.1")
            self._xss.XScreenSaverAllocInfo.restype = ctypes.POINTER(_SaverInfo)
            self._xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                        ctypes.POINTER(_SaverInfo)]
        info = self._xss.XScreenSaverAllocInfo()
        self._xss.XScreenSaverQueryInfo(self._dpy, self.root, info)
        state = info.contents.state
        self._x.XFree(info)
        return state

    def lock_modifiers(self, mask, locked):
        """Locks (or unlocks) the core keyboard's modifiers in mask, as
        another client does: Num Lock is mask 0x10 (Mod2)."""
        use_core_keyboard = 0x100
        self._x.XkbLockModifiers.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
        self._x.XkbLockModifiers(self._dpy, use_core_keyboard, mask, locked)
        self._x.XSync(self._dpy, 0)

    def fake_key(self, keysym, down):
        """One XTEST key event for keysym, flushed to the server."""
        if self._xtst is None:
            self._xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
            self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                     ctypes.c_ulong]
            self._x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        keycode = self._x.XKeysymToKeycode(self._dpy, keysym)
        self._xtst.XTestFakeKeyEvent(self._dpy, keycode, 1 if down else 0, 0)
        self._x.XSync(self._dpy, 0)
