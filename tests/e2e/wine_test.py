"""scene.exe, the Windows build, under Wine on a real X server (Xvfb with
openbox): title, size, black before the first frame, the scene's picture,
ESC, the space bar's end, close requests, full screen, the keys Windows keeps
for itself, the desktop's screen-saver setting (read and set by
saver_setting.exe), the key table through real key messages (the key
probe), with repeat counts from post_keys.exe, the application manifest, and
the window on desktops of other DPIs and screens of other sizes.

Run with the Windows tree's programs:
  python3 wine_test.py --scene scene.exe --assets assets --probe key_probe.exe \\
      --post-keys post_keys.exe --saver-setting saver_setting.exe --wine wine
The Wine prefix is $WINEPREFIX, else "wineprefix" beside scene.exe, made once
with wineboot when it is not there yet."""

import contextlib
import os
import shutil
import struct
import subprocess
import time
import unittest
import xml.etree.ElementTree as ElementTree

from arguments import parse_args
from key_probe_client import KeyProbe, check_left_ctrl_held_while_right_ctrl_tapped, keys_of
from pictures import CLIENT_H, CLIENT_W, Picture, Scenery, blocks_problem, frame_problem, scaled_down
from waiting import assert_exit, wait_until
from window_checks import (check_alt_enter_round_trip, check_close_request_ignored, check_escape_ends_with_0,
                           check_letterboxed, check_new_window_placed, check_title_from_file_name, wait_geometry)
from wine import make_prefix, prefix_for, stop_wineserver, wine_env
from xsession import SCREEN_H, SCREEN_W, XSession, root_colour

ARGS = parse_args(required=("scene", "assets", "probe"), optional=("post_keys", "saver_setting"),
                  commands={"wine": "wine"})
PREFIX = prefix_for(ARGS.scene)
# The keypad by evdev keycode, which stays the same key whatever Num Lock
# makes of it: what it queues with Num Lock on, and off.
KEYPAD = [  # (keycode, name, Num Lock on, Num Lock off)
    ("87", "KP_1", [[49]], [[255, 79]]), ("88", "KP_2", [[50]], [[255, 80]]),
    ("84", "KP_5", [[53]], [[255, 76]]), ("81", "KP_9", [[57]], [[255, 73]]),
    ("90", "KP_0", [[48]], [[255, 82]]), ("91", "KP_Decimal", [[46]], [[255, 83]]),
]
session = None
scenery = None


def env():
    return wine_env(session, PREFIX)


def saver_setting(value=None):
    """The desktop's screen-saver setting as saver_setting.exe reads it ("1"
    on, "0" off), after setting it to `value` when one is given."""
    if value is not None:
        subprocess.run([ARGS.wine, ARGS.saver_setting, value], env=env(), timeout=30, check=True)
    got = subprocess.run([ARGS.wine, ARGS.saver_setting], env=env(), timeout=30, check=True,
                         capture_output=True, text=True)
    return got.stdout.strip()


def setUpModule():
    global session, scenery
    make_prefix(ARGS.wine, PREFIX)
    unittest.addModuleCleanup(stop_wineserver, ARGS.wine, PREFIX)
    scenery = Scenery(ARGS.assets)
    session = unittest.enterModuleContext(XSession())


def end_wineserver(prefix):
    """The prefix's wineserver stopped, and gone once this returns."""
    stop_wineserver(ARGS.wine, prefix)


def set_desktop_dpi(prefix, dpi):
    """The desktop's DPI for the prefix's programs: LogPixels in
    HKCU\\Control Panel\\Desktop, which Wine 8 takes before the machine's
    own, read when the prefix's wineserver starts; so the one running ends,
    before the change and after it."""
    quiet = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    quiet.pop("DISPLAY", None)
    end_wineserver(prefix)
    subprocess.run([ARGS.wine, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                    "/d", str(dpi), "/f"], env=quiet, check=True, timeout=60, capture_output=True)
    end_wineserver(prefix)


def manifest_of(exe):
    """The application manifest of a 64-bit program (resource 1 of type
    RT_MANIFEST, the one Windows reads when it starts the process), or None.
    The PE file's resource tree: type, then name, then language (any)."""
    with open(exe, "rb") as f:
        data = f.read()
    pe, = struct.unpack_from("<I", data, 0x3C)
    section_count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    assert struct.unpack_from("<H", data, optional) == (0x20B,), "not a 64-bit program"
    resources_rva, = struct.unpack_from("<I", data, optional + 112 + 2 * 8)  # data directory 2
    if resources_rva == 0:
        return None
    sections = [struct.unpack_from("<8xIIII", data, optional + optional_size + 40 * i) for i in range(section_count)]

    def offset(rva):
        return next(raw + rva - address for size, address, raw_size, raw in sections
                    if address <= rva < address + max(size, raw_size))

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


class WineCase(unittest.TestCase):
    """What the cases of scene.exe share, on the module's session."""

    def launch(self, executable=None):
        folder = session.scene_dir(ARGS.assets, name=self.id().rsplit(".", 1)[-1])
        proc = session.start([ARGS.wine, executable or ARGS.scene], cwd=folder, env=env())
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        # Wine sets _NET_WM_PID to the process's own pid.
        return proc, session.find_window(proc.pid, timeout=20)

    def assert_escape_exits_0(self, proc, window):
        check_escape_ends_with_0(session, proc, window, 5)

    def wait_geometry(self, window, expected):
        wait_geometry(session, window, expected, 5)

    def whole_frame(self, window):
        """A screenshot of the client area that shows more than black."""
        x, y, _, _ = session.geometry(window)
        return wait_until(lambda: Picture(session.shot(x, y, CLIENT_W, CLIENT_H), (x, y)), 20,
                          accept=lambda picture: not picture.is_black(),
                          message=lambda _: "the client area stayed black")


class WineTest(WineCase):
    def test_title_is_the_executable_name_without_its_last_extension(self):
        check_title_from_file_name(self, session, ARGS.scene, "my.demo.exe", self.launch, 5)

    def test_client_area_800x600_centred_active_not_on_top(self):
        proc, window = self.launch()
        # The program centres its whole frame as Windows draws it.
        check_new_window_placed(self, session, window, focus_timeout=3)
        self.assert_escape_exits_0(proc, window)

    def test_window_is_black_until_a_frame_is_drawn(self):
        # The key probe opens the display through the same backend and never
        # draws: from the moment its frame appears, its client area is black.
        proc = session.start([ARGS.wine, ARGS.probe], env=env())
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        root = root_colour()
        shots = 0

        def twenty_black_shots():
            nonlocal shots
            ids = session.windows_of(proc.pid)
            if not ids:
                return False
            x, y, width, height = session.geometry(ids[-1])
            if (width, height) != (CLIENT_W, CLIENT_H):
                return False
            shot = session.shot(x, y, width, height)
            if root in shot.colours(x, y, width, height, step=50):
                return False  # not mapped yet
            shots += 1
            self.assertEqual(shot.colours(x, y, width, height, step=9), {0}, f"shot {shots}")
            return shots >= 20

        wait_until(twenty_black_shots, 20, interval=0, message="the window never appeared")

    def test_picture_is_the_scene_and_moves(self):
        # The same frames the Linux build shows: the background at one scroll
        # offset with both ships where their wobble can put them, pixel for pixel.
        # A shot now and then catches Wine between two paints of the client
        # area (seen in 1 run of 6 or so of the whole suite), so the shots go
        # on for a few seconds until one is a whole frame; a picture that
        # stays wrong fails.
        proc, window = self.launch()

        def whole_scene_frame(accept=lambda pic: True):
            return wait_until(lambda: self.whole_frame(window), 5,
                              accept=lambda pic: accept(pic) and frame_problem(scenery, pic) is None,
                              message=lambda pic: f"no whole frame of the scene: {frame_problem(scenery, pic)}")

        first = whole_scene_frame()
        second = whole_scene_frame(accept=lambda pic: pic.bgr != first.bgr)
        self.assertNotEqual(scenery.frame_number(first), scenery.frame_number(second))
        self.assert_escape_exits_0(proc, window)

    def test_space_makes_it_end_by_itself_with_0(self):
        proc, window = self.launch()
        self.whole_frame(window)
        session.activate(window)
        session.key_down("space")
        time.sleep(0.3)
        session.key_up("space")
        assert_exit(proc, 0, 20)

    def test_close_request_keeps_the_window_and_the_program(self):
        proc, window = self.launch()
        check_close_request_ignored(self, session, proc, window)
        self.assert_escape_exits_0(proc, window)

    def test_alt_enter_switches_to_full_screen_and_back(self):
        proc, window = self.launch()
        windowed = session.geometry(window)
        check_alt_enter_round_trip(self, session, proc, window, timeout=5, settle=0.3,
                                   windowed_again=lambda: self.wait_geometry(window, windowed))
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
                wait_until(saver_setting, 10, interval=0.2, accept=lambda now: now == "0",
                           message="the screen saver stayed on while the window was open")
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

        def maximise():
            posted = subprocess.run([ARGS.wine, ARGS.post_keys, "maximise", "scene"], env=env(), timeout=30)
            self.assertEqual(posted.returncode, 0, "post_keys found no window titled scene")

        check_alt_enter_round_trip(self, session, proc, window, timeout=5, settle=0.3, switch_on=maximise,
                                   windowed_again=lambda: self.wait_geometry(window, windowed))
        self.assert_escape_exits_0(proc, window)

    @unittest.skip("Wine gives a window without a sizing border equal minimum and maximum size "
                   "hints, so the window manager offers no maximise and the request never "
                   "reaches the program as SC_MAXIMIZE, as the maximise button does on Windows")
    def test_maximise_request_switches_to_full_screen(self):
        proc, window = self.launch()
        windowed = session.geometry(window)
        session.activate(window)
        session.request_maximise(window)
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
        cls.addClassCleanup(end_wineserver, cls.prefix)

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
            end_wineserver(self.prefix)  # its desktop lives on the session's display

    def check_picture(self, window, scale):
        """The client area shows a frame of the scene at `scale`, every block
        of scale x scale pixels one colour. A shot may catch the screen
        before Wine has brought the first paint after a change of size to
        it, so shots are taken until one shows this or the time is up."""
        x, y, width, height = session.geometry(window)

        def problem():
            shot = session.shot(x, y, width, height)
            return blocks_problem(shot, x, y, scale) or frame_problem(scenery, scaled_down(shot, x, y, width, height))

        wait_until(problem, 5, accept=lambda got: got is None, message=lambda got: got)

    def wait_placed(self, window, size):
        """The window placed as a new one of `size` is, once it is: the
        window manager may move it after it has taken the new size."""
        def problem():
            try:
                check_new_window_placed(self, session, window, focus_timeout=3, size=size)
            except AssertionError as failure:
                return str(failure)
            return None

        wait_until(problem, 5, accept=lambda got: got is None, message=lambda got: got)

    def dpi_changed(self, dpi, suggested):
        posted = subprocess.run([ARGS.wine, ARGS.post_keys, "dpi-changed", "scene", str(dpi), *map(str, suggested)],
                                env=env(), timeout=30)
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
            # Each frame fills 2560x2048 pixels: on a loaded machine the
            # first may take a while to reach the screen.
            check_letterboxed(session, timeout=10)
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
                    self.wait_placed(window, (CLIENT_W * scale, CLIENT_H * scale))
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
            check_letterboxed(session, timeout=10)
            session.key("alt+Return")
            self.wait_placed(window, (2 * CLIENT_W, 2 * CLIENT_H))
            self.check_picture(window, 2)
            self.assert_escape_exits_0(proc, window)


class KeyProbeTest(unittest.TestCase):
    """The key table through real key messages: each case types its keys,
    then the marker ` (code 96), and compares what read_key gave before it."""

    @classmethod
    def setUpClass(cls):
        cls.probe = KeyProbe(session, [ARGS.wine, ARGS.probe], env=env(), ready_timeout=30)
        cls.addClassCleanup(cls.probe.close)
        cls.probe.window = session.find_window(cls.probe.proc.pid, timeout=20)
        # Keys typed while Wine is still making the window active can be
        # lost, so the cases start once a marker has come through.
        cls.probe.wait_until_keys_arrive(20, lambda: session.activate(cls.probe.window))

    def setUp(self):
        self.assertEqual(self.probe.left_over(), [], "keys left over")

    def test_key_table_rows(self):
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
                self.assertEqual(keys_of(self.probe.read_until_marker()), expected)

    def test_left_ctrl_stays_held_while_right_ctrl_is_tapped(self):
        check_left_ctrl_held_while_right_ctrl_tapped(self, session, self.probe, timeout=5)

    def test_a_message_reporting_repeats_queues_one_key_per_repeat(self):
        if not ARGS.post_keys:
            self.skipTest("no --post-keys")
        posted = subprocess.run([ARGS.wine, ARGS.post_keys], env=env(), timeout=30)
        self.assertEqual(posted.returncode, 0, "post_keys found no window titled key_probe")
        self.assertEqual(keys_of(self.probe.read_until_marker()), [[97]] * 3 + [[255, 59]] * 2)

    def test_keypad_types_digits_with_num_lock_on_and_cursor_keys_with_it_off(self):
        for num_lock in (False, True):
            if num_lock:
                session.run(["xdotool", "key", "Num_Lock"])
                self.addCleanup(session.run, ["xdotool", "key", "Num_Lock"])
            for keycode, name, with_num_lock, without in KEYPAD:
                with self.subTest(key=name, num_lock=num_lock):
                    session.run(["xdotool", "key", keycode])
                    self.assertEqual(keys_of(self.probe.read_until_marker()), with_num_lock if num_lock else without)

    def test_alt_enter_held_switches_once(self):
        # Held, Alt+Enter comes again with every auto-repeat; only the press
        # switches. post_keys.exe posts the press and its repeats together, so
        # that each of them reaches the window before the switch.
        if not ARGS.post_keys:
            self.skipTest("no --post-keys")
        windowed = session.geometry(self.probe.window)
        posted = subprocess.run([ARGS.wine, ARGS.post_keys, "alt-enter-held"], env=env(), timeout=30)
        self.assertEqual(posted.returncode, 0, "post_keys found no window titled key_probe")
        wait_geometry(session, self.probe.window, (0, 0, SCREEN_W, SCREEN_H), 5)
        time.sleep(0.5)
        self.assertEqual(session.geometry(self.probe.window), (0, 0, SCREEN_W, SCREEN_H), "switched more than once")
        self.assertEqual(self.probe.read_until_marker(), [], "Alt+Enter queued keys")
        session.key("alt+Return")
        wait_geometry(session, self.probe.window, windowed, 5)
        self.assertEqual(self.probe.left_over(), [], "keys left over")

    def test_space_held_is_key_down_57_and_close_is_a_key(self):
        session.key_down("space")
        time.sleep(0.3)
        session.key_up("space")
        time.sleep(0.2)
        got = self.probe.read_until_marker()
        self.assertIn("space 1", got)
        self.assertEqual(got[-1], "space 0")
        self.assertLess(got.index("space 1"), got.index("space 0"))
        session.request_close(self.probe.window)
        time.sleep(0.3)
        self.assertEqual(self.probe.read_until_marker(), ["key 255 107"])
        self.assertIsNone(self.probe.proc.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
