"""The scene's window on a high-DPI X11 desktop (Xvfb with openbox or no
window manager, the desktop's scale published as Xft.dpi in the resource
database or by an XSETTINGS manager): the window shows the 800x600 picture
at the desktop's whole-number scale where the window with its decoration
fits the work area, each picture pixel a uniform block, and at 800x600 where
it does not or the desktop's scale is below 2.
Alt+Enter's full screen shows the whole picture scaled to fit, and the way
back gives the scaled window again. The window-surface path and SDL's OpenGL
renderer both."""

import ctypes
import struct
import unittest

from arguments import parse_args
from pictures import CLIENT_H, CLIENT_W, Scenery, blocks_problem, frame_problem, scaled_down
from waiting import assert_exit, wait_until
from xsession import XSession

ARGS = parse_args()
scenery = None
TIMEOUT = 5.0


def setUpModule():
    global scenery
    scenery = Scenery(ARGS.assets)


def resources(dpi):
    return f"Xft.dpi:\t{dpi}\n"


class XsettingsManager:
    """A settings manager as GNOME runs one: the owner of _XSETTINGS_S0 with
    the scaling factor among other settings in its _XSETTINGS_SETTINGS."""

    def __init__(self, display, factor):
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = x.XCreateSimpleWindow.restype = x.XInternAtom.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 \
            + [ctypes.c_ulong] * 2
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = x.XOpenDisplay(display.encode())
        window = x.XCreateSimpleWindow(self.dpy, x.XDefaultRootWindow(self.dpy), 0, 0, 1, 1, 0, 0, 0)
        settings = x.XInternAtom(self.dpy, b"_XSETTINGS_SETTINGS", 0)
        data = self.settings([(1, b"Net/ThemeName", b"Adwaita"), (0, b"Xft/DPI", 96 * 1024),
                              (0, b"Gdk/WindowScalingFactor", factor), (2, b"Gtk/CursorColour", None)])
        x.XChangeProperty(self.dpy, window, settings, settings, 8, 0, data, len(data))  # PropModeReplace
        x.XSetSelectionOwner(self.dpy, x.XInternAtom(self.dpy, b"_XSETTINGS_S0", 0), window, 0)  # CurrentTime
        x.XSync(self.dpy, 0)

    @staticmethod
    def settings(entries):
        """The property's bytes, least significant byte first: (type, name, value) each."""
        def padded(b):
            return b + bytes(-len(b) % 4)
        data = struct.pack("<B3xII", 0, 1, len(entries))
        for kind, name, value in entries:
            data += struct.pack("<BxH", kind, len(name)) + padded(name) + struct.pack("<I", 0)
            data += {0: lambda: struct.pack("<i", value), 1: lambda: struct.pack("<I", len(value)) + padded(value),
                     2: lambda: struct.pack("<4H", 0, 0, 0, 0xFFFF)}[kind]()
        return data

    def close(self):
        self.x.XCloseDisplay(self.dpy)


class HighDpiTest(unittest.TestCase):
    """One X server per screen and resource database; the window's scale
    (the client area over 800x600) expected there."""
    screen = (2560, 2048)
    dpi = 192
    xsettings_factor = None  # a settings manager with this scaling factor runs
    scale = 2
    render_driver = None
    wm = "openbox"

    @classmethod
    def setUpClass(cls):
        cls.session = cls.enterClassContext(
            XSession(cls.wm, screen=cls.screen, resources=resources(cls.dpi) if cls.dpi else None))
        if cls.xsettings_factor is not None:
            manager = XsettingsManager(cls.session.display, cls.xsettings_factor)
            cls.addClassCleanup(manager.close)

    def launch(self):
        s = self.session
        env = s.env()
        if self.render_driver:
            # A desktop that asks SDL for smooth scaling gets uniform blocks all the same.
            env.update(SDL_RENDER_DRIVER=self.render_driver, SDL_RENDER_SCALE_QUALITY="linear")
        proc = s.start([ARGS.scene], cwd=s.scene_dir(ARGS.assets, name=self.id().rsplit(".", 1)[-1]), env=env)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc, s.find_window(proc.pid)

    def wait_windowed(self, window):
        """The client area at the scale, its frame centred on the work area
        within 1 px and all of it on the screen; its placement."""
        size = (CLIENT_W * self.scale, CLIENT_H * self.scale)
        placed = wait_until(lambda: self.session.placement(window), TIMEOUT,
                            message=f"a centred {size[0]}x{size[1]} window",
                            accept=lambda got: got["client"][2:] == size
                            and max(abs(got["off"][0]), abs(got["off"][1])) <= 1)
        x, y, width, height = placed["frame"]
        self.assertGreaterEqual(min(x, y), 0, placed)
        self.assertLessEqual(x + width, self.screen[0], placed)
        self.assertLessEqual(y + height, self.screen[1], placed)
        return placed

    def check_picture(self, window):
        """The client area shows a whole frame of the scene at the scale. The
        window manager may move the frame once more after it has its place
        (openbox does when it puts back its decoration after full screen), so
        the client area is looked for again with each screenshot."""
        def problem():
            x, y, width, height = self.session.placement(window)["client"]
            shot = self.session.shot(x, y, width, height)
            return blocks_problem(shot, x, y, self.scale) or frame_problem(
                scenery, scaled_down(shot, x, y, width, height))

        wait_until(problem, TIMEOUT, message=lambda got: f"the scaled picture: {got}", accept=lambda got: got is None,
                   interval=0.1)

    def check_full_screen(self, window):
        """The window covers the screen, the picture scaled to fit its width
        with black bars above and below, every line and column of it there."""
        screen_w, screen_h = self.screen
        wait_until(lambda: self.session.geometry(window), TIMEOUT, message="a full-screen window",
                   accept=lambda got: got == (0, 0, screen_w, screen_h))
        height = screen_w * CLIENT_H // CLIENT_W
        bar = (screen_h - height) // 2

        def problem():
            shot = self.session.shot(0, 0, screen_w, screen_h)
            bars = shot.colours(0, 0, screen_w, bar, step=3) | shot.colours(0, bar + height, screen_w,
                                                                              screen_h - bar - height, step=3)
            if bars != {0}:
                return f"bars of colours {sorted(bars)[:4]}, not black"
            return frame_problem(scenery, scaled_down(shot, 0, bar, screen_w, height))

        wait_until(problem, TIMEOUT, message=lambda got: f"the full-screen picture: {got}",
                   accept=lambda got: got is None, interval=0.1)

    def escape_exits_0(self, proc, window):
        self.session.activate(window)
        self.session.key("Escape")
        assert_exit(proc, 0, 10)

    def test_window_at_the_desktops_scale_and_full_screen_and_back(self):
        proc, window = self.launch()
        self.wait_windowed(window)
        width, height = CLIENT_W * self.scale, CLIENT_H * self.scale
        self.assertIn(f"minimum size: {width} by {height}", self.session.prop(window, "WM_NORMAL_HINTS"))
        self.check_picture(window)
        if self.scale > 1:
            self.session.activate(window)
            self.session.key("alt+Return")
            self.check_full_screen(window)
            self.session.key("alt+Return")
            self.wait_windowed(window)
            self.check_picture(window)
        self.assertIsNone(proc.poll())
        self.escape_exits_0(proc, window)


class OpenGlRendererHighDpiTest(HighDpiTest):
    """The same with SDL's OpenGL renderer, which scales the texture itself
    (by the nearest pixel, whatever SDL_RENDER_SCALE_QUALITY asks)."""
    render_driver = "opengl"


class NoWindowManagerTest(HighDpiTest):
    """No window manager: no decoration, and the program's own full screen."""
    wm = "none"


class NoRoomForScale2Test(HighDpiTest):
    """1600x1200 and its decoration do not fit 1080 lines: 800x600."""
    screen = (1920, 1080)
    scale = 1


class FractionalDpiTest(HighDpiTest):
    """144 dpi is scale 1.5, which rounds down to 1."""
    dpi = 144
    scale = 1


class XsettingsScalingFactorTest(HighDpiTest):
    """GNOME's scaling factor of 2 wins over an Xft.dpi of 96."""
    dpi = 96
    xsettings_factor = 2


class XsettingsFactor1Test(HighDpiTest):
    """A scaling factor of 1 is the desktop's scale, whatever Xft.dpi says."""
    dpi = 192
    xsettings_factor = 1
    scale = 1


class NoDpiTest(HighDpiTest):
    """A desktop that publishes no scale is at 1."""
    dpi = None
    scale = 1


if __name__ == "__main__":
    unittest.main(verbosity=2)
