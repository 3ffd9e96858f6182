"""scene.exe, the Windows build, under Wine on a real X server (Xvfb with
openbox): title, size, black before the first frame, the scene's picture,
ESC, the space bar's end, close requests, full screen, the keys Windows keeps
for itself, the desktop's screen-saver setting (read and set by
saver_setting.exe), the key table through real key messages (the key
probe), with repeat counts from post_keys.exe, the application manifest, and
the window at desktops of other DPIs on screens of other sizes.

Run with the Windows tree's programs:
  python3 wine_test.py --scene scene.exe --assets assets --probe key_probe.exe \
      --post-keys post_keys.exe --saver-setting saver_setting.exe --wine wine
The Wine prefix is $WINEPREFIX, else "wineprefix" beside scene.exe, made once
with wineboot when it is not there yet."""

import argparse
import contextlib
import os
import queue
import shutil
import struct
import subprocess
import sys
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

from PIL import Image

from xsession import (CLIENT_H, CLIENT_W, SCREEN_H, SCREEN_W, XSession, check_close_request_ignored,
                      check_letterboxed, check_new_window_placed, check_title,
                      root_colour, wait_exit)

parser = argparse.ArgumentParser()
parser.add_argument("--scene", required=True)
parser.add_argument("--assets", required=True)
parser.add_argument("--probe", required=True)
parser.add_argument("--post-keys", help="posts key messages with repeat counts to the probe")
parser.add_argument("--saver-setting", help="reads and sets the desktop's screen-saver setting")
parser.add_argument("--wine", default="wine")
ARGS, rest = parser.parse_known_args()
sys.argv[1:] = rest
ARGS.scene = os.path.abspath(ARGS.scene)
ARGS.assets = os.path.abspath(ARGS.assets)
ARGS.probe = os.path.abspath(ARGS.probe)

PREFIX = os.environ.get("WINEPREFIX") or os.path.join(os.path.dirname(ARGS.scene), "wineprefix")
session = None
MAGENTA = 0xFF00FF
LEFT_CTRL_KEYCODE, RIGHT_CTRL_KEYCODE = "37", "105"  # Xvfb's evdev keycodes
# The keypad by evdev keycode, which stays the same key whatever Num Lock
# makes of it: what it queues with Num Lock on, and off.
KEYPAD = [  # (keycode, name, Num Lock on, Num Lock off)
    ("87", "KP_1", [[49]], [[255, 79]]), ("88", "KP_2", [[50]], [[255, 80]]),
    ("84", "KP_5", [[53]], [[255, 76]]), ("81", "KP_9", [[57]], [[255, 73]]),
    ("90", "KP_0", [[48]], [[255, 82]]), ("91", "KP_Decimal", [[46]], [[255, 83]]),
]


def read_picture(name):
    """Rows of 0xRRGGBB pixels of one of the three bitmaps."""
    image = Image.open(os.path.join(ARGS.assets, name)).convert("RGB")
    w, h = image.size
    data = image.tobytes()
    return [[(data[3 * (y * w + x)] << 16) | (data[3 * (y * w + x) + 1] << 8) | data[3 * (y * w + x) + 2]
             for x in range(w)] for y in range(h)]


BACKGROUND = read_picture("background.bmp")
SHIPS = [  # each ship with the top-left corners its wobble can give it (base +-5 in x, +-10 in y)
    (read_picture("goodship.bmp"), [(x, y) for x in range(55, 66) for y in range(100, 121)]),
    (read_picture("badship.bmp"), [(x, y) for x in range(475, 486) for y in range(120, 141)]),
]
FREE_ROWS = range(400, CLIENT_H)  # rows no ship reaches before the fall


class Frame:
    """The client area in one screenshot, or the picture in it at a
    whole-number scale, read back at its own size (each block's top-left pixel)."""

    def __init__(self, shot, x, y, scale=1):
        self.rows = [[shot.pixel(x + c * scale, y + r * scale) for c in range(CLIENT_W)] for r in range(CLIENT_H)]

    def is_black(self):
        return all(p == 0 for row in self.rows for p in row)

    def scroll(self):
        """The one background offset the free rows show, or None."""
        row, background = self.rows[500], BACKGROUND[500] * 2
        found = [o for o in range(CLIENT_W) if row[:470] == background[o:o + 470]]
        return found[0] if len(found) == 1 else None


def frame_problem(frame):
    """Why the frame is not one of the scene's (the Linux build's) frames, or None:
    the free rows are the background at one scroll offset, pixel for pixel,
    and each ship shows whole where its wobble can put it."""
    offset = frame.scroll()
    if offset is None:
        return "the free rows do not show the background at one scroll offset"
    for r in FREE_ROWS:
        if frame.rows[r] != (BACKGROUND[r] * 2)[offset:offset + CLIENT_W]:
            return f"row {r} is not the background at offset {offset}"
    for ship, corners in SHIPS:
        opaque = [(i, j) for j, line in enumerate(ship) for i, p in enumerate(line) if p != MAGENTA]
        if not any(all(frame.rows[cy + j][cx + i] == ship[j][i] for i, j in opaque
                       if 0 <= cy + j < CLIENT_H and 0 <= cx + i < CLIENT_W)
                   for cx, cy in corners):
            return "a ship is not whole where its wobble can put it"
    return None


def wait_geometry(test, window, expected, part=slice(None)):
    """Waits until the window's geometry, or the part of it asked for, is `expected`."""
    deadline = time.monotonic() + 5
    while (got := session.geometry(window)[part]) != tuple(expected):
        test.assertLess(time.monotonic(), deadline, f"geometry {got}, expected {expected}")
        time.sleep(0.05)


def blocks_uniform(shot, x, y, width, height, scale):
    """Whether every block of scale x scale pixels of a screen rectangle is one colour."""
    image = Image.frombytes("RGB", (width, height), shot.bgr(x, y, width, height), "raw", "BGR")
    blocks = image.resize((width // scale, height // scale), Image.NEAREST).resize((width, height), Image.NEAREST)
    return blocks.tobytes() == image.tobytes()


def manifest_of(exe):
    """The text of the program's application manifest (resource 1 of type
    RT_MANIFEST, the one Windows reads at the start), or None. The PE file's
    resource tree: type, then name, then language (any)."""
    with open(exe, "rb") as f:
        data = f.read()
    pe, = struct.unpack_from("<I", data, 0x3C)
    section_count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    assert struct.unpack_from("<H", data, optional) == (0x20B,), "not a 64-bit program"
    resources_rva, = struct.unpack_from("<I", data, optional + 112 + 2 * 8)  # data directory 2
    sections = [struct.unpack_from("<8xIIII", data, optional + optional_size + 40 * i) for i in range(section_count)]

    def offset(rva):
        return next(raw + rva - address for size, address, raw_size, raw in sections
                    if address <= rva < address + max(size, raw_size))

    if resources_rva == 0:
        return None
    root = offset(resources_rva)

    def entry(directory, wanted):
        named, numbered = struct.unpack_from("<HH", data, root + directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, root + directory + 16 + 8 * i)
            if wanted is None or name == wanted:
                return target & 0x7FFFFFFF
        return None

    names = entry(0, 24)
    languages = entry(names, 1) if names is not None else None
    leaf = entry(languages, None) if languages is not None else None
    if leaf is None:
        return None
    rva, size = struct.unpack_from("<II", data, root + leaf)
    return data[offset(rva):offset(rva) + size]


def wine_env():
    env = session.env()
    env["WINEPREFIX"] = PREFIX
    env["WINEDEBUG"] = "-all"
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="  # no offer to install Mono or Gecko
    return env


def saver_setting(value=None):
    """The desktop's screen-saver setting as saver_setting.exe reads it ("1"
    on, "0" off), after setting it to `value` when one is given."""
    if value is not None:
        subprocess.run([ARGS.wine, ARGS.saver_setting, value], env=wine_env(), timeout=30, check=True)
    got = subprocess.run([ARGS.wine, ARGS.saver_setting], env=wine_env(), timeout=30, check=True,
                         capture_output=True, text=True)
    return got.stdout.strip()


def wineserver():
    beside = os.path.join(os.path.dirname(os.path.realpath(shutil.which(ARGS.wine) or ARGS.wine)),
                          "wineserver")
    return beside if os.path.exists(beside) else "wineserver"


def make_prefix():
    if os.path.exists(os.path.join(PREFIX, "system.reg")):
        return
    env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)
    subprocess.run([ARGS.wine, "wineboot", "-i"], env=env, check=True, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([wineserver(), "-w"], env=env, check=False, timeout=60)


def setUpModule():
    global session
    make_prefix()
    session = XSession().__enter__()


def stop_wineserver(prefix):
    # The prefix's wineserver lingers a few seconds after its last program.
    for how in ("-k", "-w"):
        subprocess.run([wineserver(), how], env=dict(os.environ, WINEPREFIX=prefix), check=False, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def set_desktop_dpi(prefix, dpi):
    """The desktop's DPI for the prefix's programs: LogPixels in HKCU\\Control
    Panel\\Desktop, which Wine 8 takes before the machine's own, read when
    the prefix's wineserver starts; so the one running now ends."""
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)
    subprocess.run([ARGS.wine, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                    "/d", str(dpi), "/f"], env=env, check=True, timeout=60, capture_output=True)
    stop_wineserver(prefix)


def tearDownModule():
    session.close()
    stop_wineserver(PREFIX)


class WineCase(unittest.TestCase):
    """What the cases of scene.exe share, on the module's session."""

    def launch(self, executable=None):
        folder = session.scene_dir(ARGS.assets, name=self.id().rsplit(".", 1)[-1])
        proc = session.start([ARGS.wine, executable or ARGS.scene], cwd=folder, env=wine_env())
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        # Wine sets _NET_WM_PID to the process's own pid.
        return proc, session.find_window(proc.pid, timeout=20)

    def assert_escape_exits_0(self, proc, window):
        session.activate(window)
        session.key("Escape")
        self.assertEqual(wait_exit(proc, 5), 0, proc.stderr.read().decode(errors="replace"))

    def wait_geometry(self, window, expected):
        wait_geometry(self, window, expected)

    def whole_frame(self, window, tries=50, scale=1):
        """A screenshot of the client area that shows a whole frame of the
        scene, the picture read at `scale`."""
        x, y, _, _ = session.geometry(window)
        for _ in range(tries):
            frame = Frame(session.shot(x, y, CLIENT_W * scale, CLIENT_H * scale), x, y, scale)
            if not frame.is_black():
                return frame
            time.sleep(0.05)
        self.fail("the client area stayed black")


class WineTest(WineCase):
    def test_title_is_the_executable_name_without_its_last_extension(self):
        copy = os.path.join(session.tmp, "my.demo.exe")
        shutil.copy(ARGS.scene, copy)
        proc, window = self.launch(copy)
        check_title(self, session, window, "my.demo")
        self.assert_escape_exits_0(proc, window)

    def test_client_area_800x600_centred_active_not_on_top(self):
        proc, window = self.launch()
        # The program centres its whole frame as Windows draws it.
        check_new_window_placed(self, session, window, focus_timeout=3)
        self.assert_escape_exits_0(proc, window)

    def test_window_is_black_until_a_frame_is_drawn(self):
        # The key probe opens the display through the same backend and never
        # draws: from the moment its frame appears, its client area is black.
        proc = session.start([ARGS.wine, ARGS.probe], env=wine_env())
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        root = root_colour()
        shots = 0
        deadline = time.monotonic() + 20
        while shots < 20:
            self.assertLess(time.monotonic(), deadline, "the window never appeared")
            ids = session.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                              check=False).split()
            if not ids:
                continue
            x, y, width, height = session.geometry(int(ids[-1]))
            if (width, height) != (CLIENT_W, CLIENT_H):
                continue
            shot = session.shot(x, y, width, height)
            if root in shot.colours(x, y, width, height, step=50):
                continue  # not mapped yet
            shots += 1
            self.assertEqual(shot.colours(x, y, width, height, step=9), {0}, f"shot {shots}")

    def test_picture_is_the_scene_and_moves(self):
        # The same frames the Linux build shows: the background at one scroll
        # offset with both ships where their wobble can put them, pixel for pixel.
        proc, window = self.launch()
        first = self.whole_frame(window)
        self.assertIsNone(frame_problem(first))
        deadline = time.monotonic() + 5
        while (second := self.whole_frame(window)).rows == first.rows:
            self.assertLess(time.monotonic(), deadline, "the picture stands still")
        self.assertIsNone(frame_problem(second))
        self.assertNotEqual(first.scroll(), second.scroll())
        self.assert_escape_exits_0(proc, window)

    def test_space_makes_it_end_by_itself_with_0(self):
        proc, window = self.launch()
        self.whole_frame(window)
        session.activate(window)
        session.key_down("space")
        time.sleep(0.3)
        session.key_up("space")
        self.assertEqual(wait_exit(proc, 20), 0, proc.stderr.read().decode(errors="replace"))

    def test_close_request_keeps_the_window_and_the_program(self):
        proc, window = self.launch()
        check_close_request_ignored(self, session, proc, window)
        self.assert_escape_exits_0(proc, window)

    def test_alt_enter_switches_to_full_screen_and_back(self):
        proc, window = self.launch()
        windowed = session.geometry(window)
        session.activate(window)
        session.key("alt+Return")
        self.wait_geometry(window, (0, 0, SCREEN_W, SCREEN_H))
        time.sleep(0.3)
        check_letterboxed(self, session)
        session.key("alt+Return")
        self.wait_geometry(window, windowed)
        self.assertIsNone(proc.poll())
        self.assert_escape_exits_0(proc, window)

    def test_alt_f4_f10_and_alt_keep_the_window_and_open_no_menu(self):
        proc, window = self.launch()
        session.activate(window)
        for keys in ("alt+F4", "F10", "alt"):
            session.key(keys)
            time.sleep(0.5)
            self.assertIsNone(proc.poll(), f"{keys} ended the program")
        # Had F10 or Alt opened the window menu, it would take this ESC.
        self.assert_escape_exits_0(proc, window)


    def test_screen_saver_is_off_while_open_and_its_setting_put_back_after(self):
        if not ARGS.saver_setting:
            self.skipTest("no --saver-setting")
        self.addCleanup(saver_setting, "1")
        self.addCleanup(session.set_screen_saver, 0)
        # Under Wine the desktop's setting drives the X server's saver, here
        # one that comes on after a second without input.
        session.set_screen_saver(1)
        for before in ("1", "0"):
            with self.subTest(setting_before=before):
                self.assertEqual(saver_setting(before), before)
                proc, window = self.launch()
                deadline = time.monotonic() + 10
                while (now := saver_setting()) != "0" and time.monotonic() < deadline:
                    time.sleep(0.2)
                self.assertEqual(now, "0", "the screen saver stayed on while the window was open")
                if before == "1":
                    session.key("shift")  # ends a saver that came on before the program switched it off
                    time.sleep(2.5)
                    self.assertIn(session.screen_saver_state(), (0, 3), "the X server's saver came on while open")
                self.assert_escape_exits_0(proc, window)
                self.assertEqual(saver_setting(), before, "the setting from before was not put back")
                if before == "1":
                    time.sleep(2.5)
                    self.assertEqual(session.screen_saver_state(), 1, "the X server's saver stayed off after exit")

    def test_maximise_from_another_program_switches_to_full_screen(self):
        # Another program's ShowWindow maximises the window without the
        # SC_MAXIMIZE the maximise button sends: full screen takes its place
        # all the same, and Alt+Enter brings the 800x600 window back.
        if not ARGS.post_keys:
            self.skipTest("no --post-keys")
        proc, window = self.launch()
        windowed = session.geometry(window)
        self.whole_frame(window)
        session.activate(window)
        posted = subprocess.run([ARGS.wine, ARGS.post_keys, "maximise", "scene"], env=wine_env(), timeout=30)
        self.assertEqual(posted.returncode, 0, "post_keys found no window titled scene")
        self.wait_geometry(window, (0, 0, SCREEN_W, SCREEN_H))
        time.sleep(0.3)
        check_letterboxed(self, session)
        session.key("alt+Return")
        self.wait_geometry(window, windowed)
        self.assert_escape_exits_0(proc, window)

    @unittest.skip("Wine gives a window without a sizing border equal minimum and maximum size "
                   "hints, so the window manager offers no maximise and the request never "
                   "reaches the program as SC_MAXIMIZE, as the maximise button does on Windows")
    def test_maximise_request_switches_to_full_screen(self):
        proc, window = self.launch()
        windowed = session.geometry(window)
        session.activate(window)
        session.run(["wmctrl", "-i", "-r", hex(window), "-b", "add,maximized_vert,maximized_horz"])
        self.wait_geometry(window, (0, 0, SCREEN_W, SCREEN_H))
        session.key("alt+Return")
        self.wait_geometry(window, windowed)
        self.assert_escape_exits_0(proc, window)


class ManifestTest(unittest.TestCase):
    def test_scene_exe_asks_for_per_monitor_dpi_in_the_manifest_windows_reads(self):
        text = manifest_of(ARGS.scene)
        self.assertIsNotNone(text, "scene.exe has no RT_MANIFEST resource 1")
        settings = {element.tag: element.text.strip() for element in ElementTree.fromstring(text).iter()
                    if element.tag.endswith(("}dpiAware", "}dpiAwareness"))}
        # Windows 10 1703 and later read the first, older ones the second;
        # each counts only in its own namespace.
        awareness = settings.get("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness", "")
        self.assertEqual(awareness.split(",")[0].strip(), "PerMonitorV2", settings)
        self.assertEqual(settings.get("{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware"), "true/pm",
                         settings)


# The desktop's DPI (Wine's LogPixels) against screens: the whole-number
# scale the window shows the picture at, by the rule.
LARGE_SCREEN = (2560, 2048)
DPI_SCREENS = [  # (LogPixels, screen, scale)
    (96, LARGE_SCREEN, 1),     # room alone scales nothing
    (192, LARGE_SCREEN, 2),
    (144, LARGE_SCREEN, 1),    # 1.5 rounds down
    (192, (1920, 1080), 1),    # 1600x1200 with its frame does not fit
]


class HighDpiTest(WineCase):
    """scene.exe on desktops of other DPIs, each on an X session of its own
    with the screen the case needs, in a copy of the prefix (so the module's
    keeps 96 DPI whatever happens here). Wine has one screen at one DPI: a
    move to a monitor of another DPI is stood in for by the WM_DPICHANGED
    Windows would send, from post_keys.exe."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = PREFIX + "-dpi"
        shutil.rmtree(cls.prefix, ignore_errors=True)
        subprocess.run(["cp", "-a", PREFIX, cls.prefix], check=True, timeout=300)
        cls.addClassCleanup(shutil.rmtree, cls.prefix, ignore_errors=True)
        cls.addClassCleanup(stop_wineserver, cls.prefix)

    @contextlib.contextmanager
    def desktop(self, dpi, screen):
        """For the time of the block, the module's session and prefix are a
        new X session with a screen of `screen` pixels and the copy of the
        prefix with its desktop at `dpi`."""
        global session, PREFIX
        set_desktop_dpi(self.prefix, dpi)
        saved = session, PREFIX
        try:
            with XSession(screen=screen) as desk:
                session, PREFIX = desk, self.prefix
                yield
        finally:
            session, PREFIX = saved
            stop_wineserver(self.prefix)  # its desktop lives on the session's display

    def check_picture(self, window, scale):
        """The client area shows a frame of the scene at `scale`, every block
        of scale x scale pixels one colour."""
        frame = self.whole_frame(window, scale=scale)
        self.assertIsNone(frame_problem(frame))
        x, y, width, height = session.geometry(window)
        self.assertTrue(blocks_uniform(session.shot(x, y, width, height), x, y, width, height, scale),
                        f"blocks of {scale}x{scale} pixels that are not one colour")

    def dpi_changed(self, dpi, suggested):
        posted = subprocess.run([ARGS.wine, ARGS.post_keys, "dpi-changed", "scene", str(dpi), *map(str, suggested)],
                                env=wine_env(), timeout=30)
        self.assertEqual(posted.returncode, 0, "post_keys could not send WM_DPICHANGED to the window titled scene")

    def test_window_shows_the_picture_at_the_rules_scale(self):
        for dpi, screen, scale in DPI_SCREENS:
            with self.subTest(dpi=dpi, screen=screen), self.desktop(dpi, screen):
                proc, window = self.launch()
                check_new_window_placed(self, session, window, focus_timeout=3,
                                        size=(CLIENT_W * scale, CLIENT_H * scale))
                self.check_picture(window, scale)
                self.assert_escape_exits_0(proc, window)

    def test_full_screen_letterboxes_and_gives_the_2x_window_back(self):
        with self.desktop(192, LARGE_SCREEN):
            proc, window = self.launch()
            windowed = session.geometry(window)
            self.assertEqual(windowed[2:], (2 * CLIENT_W, 2 * CLIENT_H))
            session.activate(window)
            session.key("alt+Return")
            self.wait_geometry(window, (0, 0, *LARGE_SCREEN))
            check_letterboxed(self, session)
            session.key("alt+Return")
            self.wait_geometry(window, windowed)
            self.check_picture(window, 2)
            self.assert_escape_exits_0(proc, window)

    def test_dpi_change_gives_the_rules_size_centred_not_the_suggested_place(self):
        if not ARGS.post_keys:
            self.skipTest("no --post-keys")
        # Each new DPI with a suggested place: the window's frame scaled by
        # the change as Windows suggests it, or a place off the centre.
        changes = [  # (DPI, suggested left, top, right, bottom, scale)
            (192, (0, 0, 1612, 1246), 2),
            (144, (300, 200, 1509, 1134), 1),
            (192, (40, 700, 1652, 1946), 2),
            (96, (0, 0, 806, 623), 1),
        ]
        with self.desktop(96, LARGE_SCREEN):
            proc, window = self.launch()
            self.whole_frame(window)
            for dpi, suggested, scale in changes:
                with self.subTest(dpi=dpi, suggested=suggested):
                    self.dpi_changed(dpi, suggested)
                    size = (CLIENT_W * scale, CLIENT_H * scale)
                    wait_geometry(self, window, size, part=slice(2, 4))
                    check_new_window_placed(self, session, window, focus_timeout=3, size=size)
                    self.check_picture(window, scale)
            # Full screen covers the monitor the suggested place lies on,
            # whatever its DPI; back in a window, the picture takes the scale
            # of the DPI the last change brought.
            session.activate(window)
            session.key("alt+Return")
            self.wait_geometry(window, (0, 0, *LARGE_SCREEN))
            self.dpi_changed(192, (100, 100, 1712, 1346))
            time.sleep(0.3)
            self.assertEqual(session.geometry(window), (0, 0, *LARGE_SCREEN))
            check_letterboxed(self, session)
            session.key("alt+Return")
            wait_geometry(self, window, (2 * CLIENT_W, 2 * CLIENT_H), part=slice(2, 4))
            check_new_window_placed(self, session, window, focus_timeout=3, size=(2 * CLIENT_W, 2 * CLIENT_H))
            self.check_picture(window, 2)
            self.assert_escape_exits_0(proc, window)


class KeyProbeTest(unittest.TestCase):
    """The key table through real key messages: each case types its keys,
    then the marker ` (code 96), and compares what read_key gave before it."""

    MARKER_LINE = "key 96"

    @classmethod
    def setUpClass(cls):
        cls.proc = session.start([ARGS.wine, ARGS.probe], env=wine_env())
        cls.lines = queue.Queue()
        threading.Thread(target=lambda: [cls.lines.put(l.decode().strip()) for l in cls.proc.stdout],
                         daemon=True).start()
        if cls.lines.get(timeout=30) != "ready":
            raise RuntimeError("the probe did not open its window")
        cls.window = session.find_window(cls.proc.pid, timeout=20)
        # Keys typed while Wine is still making the window active can be
        # lost, so the cases start once a marker has come through.
        for _ in range(20):
            session.activate(cls.window)
            session.run(["xdotool", "key", "grave"])
            try:
                while cls.lines.get(timeout=1.0) != cls.MARKER_LINE:
                    pass
                break
            except queue.Empty:
                continue
        else:
            raise RuntimeError("no key reached the probe")
        time.sleep(0.5)  # a marker typed twice comes through twice
        while not cls.lines.empty():
            cls.lines.get()

    @classmethod
    def tearDownClass(cls):
        if cls.proc.poll() is None:
            cls.proc.kill()

    def read_until_marker(self):
        session.run(["xdotool", "key", "grave"])
        got = []
        deadline = time.monotonic() + 5
        while True:
            try:
                line = self.lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                self.fail(f"the marker key never arrived; read {got}")
            if line == self.MARKER_LINE:
                return got
            got.append(line)

    def assert_no_keys_left_over(self):
        # A Ctrl combination's release can reach key_down after its marker.
        self.assertEqual([line for line in self.read_until_marker() if not line.startswith("ctrl ")], [],
                         "keys left over")

    def read_until(self, wanted, seen):
        deadline = time.monotonic() + 5
        while wanted not in seen:
            self.assertLess(time.monotonic(), deadline, f"no {wanted!r}: {seen}")
            try:
                seen.append(self.lines.get(timeout=0.05))
            except queue.Empty:
                pass
        return seen

    def test_key_table_rows(self):
        self.assert_no_keys_left_over()
        cases = [
            # Characters beyond the US layout (e acute to 130, the euro sign
            # dropped) are left to the unit tests, which check the table
            # against Windows' own code page 437 under Wine: xdotool types
            # them through a key it maps for the moment, and Wine, which
            # reads the keymap at its own pace, often misses that key.
            ("a", [[97]]), ("shift+a", [[65]]), ("space", [[32]]),
            ("Escape", [[27]]), ("Return", [[13]]), ("ctrl+Return", [[10]]),
            ("BackSpace", [[8]]), ("Tab", [[9]]), ("shift+Tab", [[255, 15]]),
            ("ctrl+a", [[1]]), ("ctrl+bracketleft", [[27]]),
            ("Up", [[255, 72]]), ("KP_Up", [[255, 72]]), ("ctrl+Up", [[255, 141]]),
            ("F1", [[255, 59]]), ("shift+F1", [[255, 84]]), ("F11", [[255, 133]]),
            ("Delete", [[255, 83]]), ("F10", []), ("shift+F10", [[255, 93]]),
            ("alt+x", []), ("alt+F4", []),
        ]
        for keys, expected in cases:
            with self.subTest(keys=keys):
                session.run(["xdotool", "key", keys])
                got = self.read_until_marker()
                self.assertEqual([[int(b) for b in line.split()[1:]] for line in got
                                  if line.startswith("key ")], expected)

    def test_left_ctrl_stays_held_while_right_ctrl_is_tapped(self):
        # Both are entry 29: the right one's release must not end the left
        # one's hold. By keycode (Xvfb's evdev ones): xdotool's release of a
        # Ctrl keysym lets go of every Ctrl.
        self.assert_no_keys_left_over()
        session.run(["xdotool", "keydown", LEFT_CTRL_KEYCODE])
        seen = self.read_until("ctrl 1", [])
        session.run(["xdotool", "keydown", RIGHT_CTRL_KEYCODE, "keyup", RIGHT_CTRL_KEYCODE])
        time.sleep(0.3)
        while not self.lines.empty():
            seen.append(self.lines.get())
        self.assertNotIn("ctrl 0", seen, "the right Ctrl's release ended the left one's hold")
        session.run(["xdotool", "keyup", LEFT_CTRL_KEYCODE])
        seen = self.read_until("ctrl 0", seen)
        got = seen + self.read_until_marker()
        self.assertEqual([line for line in got if line.startswith("ctrl ")], ["ctrl 1", "ctrl 0"])

    def test_a_message_reporting_repeats_queues_one_key_per_repeat(self):
        if not ARGS.post_keys:
            self.skipTest("no --post-keys")
        self.assert_no_keys_left_over()
        posted = subprocess.run([ARGS.wine, ARGS.post_keys], env=wine_env(), timeout=30)
        self.assertEqual(posted.returncode, 0, "post_keys found no window titled key_probe")
        got = self.read_until_marker()
        self.assertEqual([[int(b) for b in line.split()[1:]] for line in got if line.startswith("key ")],
                         [[97]] * 3 + [[255, 59]] * 2)

    def test_keypad_types_digits_with_num_lock_on_and_cursor_keys_with_it_off(self):
        self.assert_no_keys_left_over()
        for num_lock in (False, True):
            if num_lock:
                session.run(["xdotool", "key", "Num_Lock"])
                self.addCleanup(session.run, ["xdotool", "key", "Num_Lock"])
            for keycode, name, with_num_lock, without in KEYPAD:
                with self.subTest(key=name, num_lock=num_lock):
                    session.run(["xdotool", "key", keycode])
                    got = self.read_until_marker()
                    self.assertEqual([[int(b) for b in line.split()[1:]] for line in got
                                      if line.startswith("key ")], with_num_lock if num_lock else without)

    def test_alt_enter_held_switches_once(self):
        # Held, Alt+Enter comes again with every auto-repeat; only the press
        # switches. post_keys.exe posts the press and its repeats together, so
        # that each of them reaches the window before the switch.
        if not ARGS.post_keys:
            self.skipTest("no --post-keys")
        self.assert_no_keys_left_over()
        windowed = session.geometry(self.window)
        posted = subprocess.run([ARGS.wine, ARGS.post_keys, "alt-enter-held"], env=wine_env(), timeout=30)
        self.assertEqual(posted.returncode, 0, "post_keys found no window titled key_probe")
        wait_geometry(self, self.window, (0, 0, SCREEN_W, SCREEN_H))
        time.sleep(0.5)
        self.assertEqual(session.geometry(self.window), (0, 0, SCREEN_W, SCREEN_H), "switched more than once")
        self.assertEqual(self.read_until_marker(), [], "Alt+Enter queued keys")
        session.key("alt+Return")
        wait_geometry(self, self.window, windowed)
        self.assert_no_keys_left_over()

    def test_space_held_is_key_down_57_and_close_is_a_key(self):
        self.assert_no_keys_left_over()
        session.key_down("space")
        time.sleep(0.3)
        session.key_up("space")
        time.sleep(0.2)
        got = self.read_until_marker()
        self.assertIn("space 1", got)
        self.assertEqual(got[-1], "space 0")
        self.assertLess(got.index("space 1"), got.index("space 0"))
        session.run(["wmctrl", "-i", "-c", hex(self.window)])
        time.sleep(0.3)
        self.assertEqual(self.read_until_marker(), ["key 255 107"])
        self.assertIsNone(self.proc.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
