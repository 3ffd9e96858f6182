"""The scene on native Wayland, under a headless sway (wayland_session): the
window shows at 800x600 with the right title and whole frames of the scene
pixel for pixel (grim screenshots), each frame's damage covers what it
changed, SIGTERM ends it, Alt+Enter typed through a virtual keyboard (wtype)
switches to full screen and back, and ESC typed the same way ends it with 0."""

import os
import signal
import socket
import subprocess
import time
import unittest

from arguments import parse_args
from pictures import CLIENT_H, CLIENT_W, Picture, Scenery, frame_problem, picture_scroll
from waiting import assert_exit, wait_until
from wayland_session import ALT_ENTER, ESCAPE, OUTPUT, Sway, damage_per_commit

ARGS = parse_args()
SCENERY = Scenery(ARGS.assets)
EXE_NAME = "way.land.bin"
TITLE = "way.land"
TIMEOUT = 5.0

sway = None


def setUpModule():
    global sway
    sway = unittest.enterModuleContext(Sway())


class WaylandTest(unittest.TestCase):
    def setUp(self):
        if sway.failure:
            self.skipTest(f"no headless sway to run under: {sway.failure}")

    def launch(self, env_extra=None, stderr=subprocess.PIPE):
        """The program as a copy named EXE_NAME, and its window."""
        exe = sway.scene_folder(self.id().rsplit(".", 1)[-1], EXE_NAME, ARGS.scene, ARGS.assets)
        proc = sway.start([exe], cwd=os.path.dirname(exe), env_extra=env_extra, stderr=stderr)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        return proc, self.wait_for_view(proc, lambda: sway.views_of(proc.pid))

    def wait_for_view(self, proc, find):
        """The first window find() gives, once it gives one; a failure if
        the program ends first."""
        def why(_):
            ended = proc.poll() is not None
            err = proc.stderr.read().decode().strip()[-400:] if ended and proc.stderr else "(running)"
            return (f"no window of the program under sway (exit code {proc.poll()}, stderr {err!r},"
                    f" windows {sway.views()})")

        views = wait_until(lambda: find() or proc.poll() is not None, TIMEOUT, message=why)
        if views is True:
            self.fail(why(None))
        return views[0]

    def view(self, proc):
        views = sway.views_of(proc.pid)
        self.assertEqual(len(views), 1, f"windows {sway.views()}")
        return views[0]

    def unscaled_picture(self, proc, what):
        """The shot of the window's content and the scroll offset of the
        unscaled picture it shows, once it shows it."""
        def look():
            # sway moves a new window down once its title bar is on.
            x, y = self.view(proc).rect[:2]
            shot = sway.shot(x, y, CLIENT_W, CLIENT_H)
            return shot, picture_scroll(shot.pixel, x, y, SCENERY.background)

        def why(got):
            shot = got[0]
            return (f"{what}; pixels (0,500) {shot.pixel(shot.x, shot.y + 500):06x},"
                    f" (400,500) {shot.pixel(shot.x + 400, shot.y + 500):06x}")
        return wait_until(look, TIMEOUT, accept=lambda got: got[1] is not None, message=why)

    def test_window_800x600_unscaled_picture_and_sigterm(self):
        proc, view = self.launch()
        with self.subTest("title"):
            self.assertEqual(view.name, TITLE)
        with self.subTest("floating at 800x600"):
            self.assertEqual(view.rect[2:], (CLIENT_W, CLIENT_H), f"{view.kind} window at {view.rect}")
            self.assertEqual(view.kind, "floating_con")
        with self.subTest("the unscaled picture"):
            shot, scroll = self.unscaled_picture(proc, "the free rows do not show the background unscaled")
            x, y = shot.x, shot.y
            # The picture scrolls: a later shot shows it at another offset.
            time.sleep(0.3)
            later = picture_scroll(sway.shot(x, y, CLIENT_W, CLIENT_H).pixel, x, y, SCENERY.background)
            self.assertIsNotNone(later)
            self.assertNotEqual(later, scroll, "the picture does not move")
        with self.subTest("whole frames, pixel for pixel, ships and last row included"):
            # Every pixel's top byte is 0: a buffer format with alpha would
            # show the ships (and all else) see-through over the black below.
            def problem():
                return frame_problem(SCENERY, Picture(sway.shot(x, y, CLIENT_W, CLIENT_H), (x, y)))
            wait_until(problem, TIMEOUT, accept=lambda got: got is None,
                       message=lambda got: f"no shot showed a whole frame: {got}")
        with self.subTest("SIGTERM ends it"):
            proc.send_signal(signal.SIGTERM)
            assert_exit(proc, -signal.SIGTERM, TIMEOUT)

    def test_each_frame_damages_every_row_it_changed(self):
        # sway repaints the whole window on each commit, damage or not, so
        # the damage is read from the program's own requests: the background
        # scrolls a column a frame, so every new buffer changes all 600 rows.
        log_path = os.path.join(sway.tmp, "wayland-requests.log")
        with open(log_path, "w") as log:
            proc, _ = self.launch(env_extra={"WAYLAND_DEBUG": "client"}, stderr=log)
            commits = wait_until(lambda: damage_per_commit(log_path), TIMEOUT, accept=lambda got: len(got) >= 40,
                                 message=lambda got: f"{len(got)} frames in the log, too few")
            sway.run(ESCAPE)
            self.assertEqual(proc.wait(timeout=TIMEOUT), 0)
        short = [(n, sorted(set(range(CLIENT_H)) - rows)[:3]) for n, rows in enumerate(commits)
                 if rows != set(range(CLIENT_H))]
        self.assertEqual(short, [], "frames whose damage leaves rows out: (frame, first rows missed)")

    def test_alt_enter_to_full_screen_and_back(self):
        proc, _ = self.launch()

        sway.run(ALT_ENTER)
        wait_until(lambda: self.view(proc), TIMEOUT, accept=lambda v: v.full_screen == 1 and v.rect == (0, 0, *OUTPUT),
                   message=lambda v: f"not full screen: {v}")
        # Scaled by 1.6 to 1280x960: black bars of 32 lines above and below,
        # the picture between them.
        bar = (OUTPUT[1] - CLIENT_H * OUTPUT[0] // CLIENT_W) // 2

        def bars_and_middle():
            shot = sway.shot(0, 0, *OUTPUT)
            bars = {shot.pixel(x, y) for x in range(0, OUTPUT[0], 7)
                    for y in (*range(0, bar - 1, 3), *range(OUTPUT[1] - bar + 1, OUTPUT[1], 3))}
            return bars, [shot.pixel(x, OUTPUT[1] - bar - 40) for x in range(0, OUTPUT[0], 7)]

        wait_until(bars_and_middle, TIMEOUT, accept=lambda got: got[0] == {0} and 0 not in got[1],
                   message=lambda got: f"the bars above and below the picture are not black ({sorted(got[0])[:4]})"
                                       f" or the picture does not fill the screen's width")

        sway.run(ALT_ENTER)
        got = wait_until(lambda: self.view(proc), TIMEOUT,
                         accept=lambda v: not v.full_screen and v.rect[2:] == (CLIENT_W, CLIENT_H),
                         message=lambda v: f"not back in the 800x600 window: {v}")
        self.assertEqual(got.kind, "floating_con", f"not back in the 800x600 window: {got}")
        self.unscaled_picture(proc, "the window does not show the unscaled picture again")
        sway.run(ESCAPE)
        assert_exit(proc, 0, TIMEOUT)

    def test_escape_from_a_virtual_keyboard_exits_0(self):
        proc, _ = self.launch()
        sway.run(ESCAPE)
        assert_exit(proc, 0, TIMEOUT)

    def test_a_socket_handed_over(self):
        """A compositor may start the program with a connected socket of its
        own (WAYLAND_SOCKET): the window opens through that socket, whatever
        WAYLAND_DISPLAY names or whether it is set, and keys reach it. The
        socket is connected here, so sway knows the window by its title, not
        by the program's PID."""
        cases = {
            "WAYLAND_DISPLAY naming no compositor": {"WAYLAND_DISPLAY": "wayland-elsewhere"},
            "WAYLAND_SOCKET alone": {"WAYLAND_DISPLAY": None},
        }
        for name, variables in cases.items():
            with self.subTest(name):
                exe = sway.scene_folder("socket-" + name.replace(" ", "-"), EXE_NAME, ARGS.scene, ARGS.assets)
                handed = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                handed.connect(os.path.join(sway.runtime, sway.wayland_display))
                with handed:
                    proc = sway.start([exe], cwd=os.path.dirname(exe), pass_fds=(handed.fileno(),),
                                      env_extra={"WAYLAND_SOCKET": str(handed.fileno()), **variables})
                self.addCleanup(lambda proc=proc: proc.poll() is None and (proc.kill(), proc.wait()))

                view = self.wait_for_view(proc, lambda: [v for v in sway.views() if v.name == TITLE])
                self.assertEqual(view.rect[2:], (CLIENT_W, CLIENT_H))
                sway.run(ESCAPE)
                assert_exit(proc, 0, TIMEOUT)


if __name__ == "__main__":
    unittest.main(verbosity=2)
