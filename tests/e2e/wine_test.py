"""scene.exe, the Windows build, under Wine on a real X server (Xvfb with
openbox): title, size, black before the first frame, the scene's picture,
ESC, the space bar's end, close requests, full screen, the keys Windows keeps
for itself, the desktop's screen-saver setting (read and set by
saver_setting.exe), and the key table through real key messages (the key
probe), with repeat counts from post_keys.exe.

Run with the Windows tree's programs:
  python3 wine_test.py --scene scene.exe --assets assets --probe key_probe.exe \\
      --post-keys post_keys.exe --saver-setting saver_setting.exe --wine wine
The Wine prefix is $WINEPREFIX, else "wineprefix" beside scene.exe, made once
with wineboot when it is not there yet."""

import subprocess
import time
import unittest

from arguments import parse_args
from key_probe_client import KeyProbe, check_left_ctrl_held_while_right_ctrl_tapped, keys_of
from pictures import CLIENT_H, CLIENT_W, Picture, Scenery, frame_problem
from waiting import assert_exit, wait_until
from window_checks import (check_alt_enter_round_trip, check_close_request_ignored, check_escape_ends_with_0,
                           check_new_window_placed, check_title_from_file_name, wait_geometry)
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


class WineTest(unittest.TestCase):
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
        proc, window = self.launch()
        first = self.whole_frame(window)
        self.assertIsNone(frame_problem(scenery, first))
        second = wait_until(lambda: self.whole_frame(window), 5, accept=lambda pic: pic.bgr != first.bgr,
                            message=lambda _: "the picture stands still")
        self.assertIsNone(frame_problem(scenery, second))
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
