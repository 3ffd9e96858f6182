"""The scene on native Wayland, under a headless sway (wayland_session): the
window shows at 800x600 with the right title and whole frames of the scene
pixel for pixel (grim screenshots), each frame's damage covers what it
changed, SIGTERM ends it, Alt+Enter typed through a virtual keyboard (wtype)
switches to full screen and back, and ESC typed the same way ends it with 0;
a resize by sway is undone.
On an output at scale 2 the window shows the picture in the output's device
pixels: at twice its size where that fits, else at its own, and full screen
every line and column of it; a change of the output's scale and a move to
an output at another scale are followed; at sway's fractional 1.5 (told as 2)
the window takes the scale it is told."""

import json
import os
import signal
import socket
import subprocess
import time
import unittest

from arguments import parse_args
from pictures import (CLIENT_H, CLIENT_W, Picture, Scenery, blocks_problem, frame_problem, picture_scroll,
                      scaled_down)
from waiting import assert_exit, wait_until
from wayland_session import ALT_ENTER, ESCAPE, OUTPUT, Sway, damage_per_commit, last_buffer_shown, size_limits

ARGS = parse_args()
SCENERY = Scenery(ARGS.assets)
EXE_NAME = "way.land.bin"
TITLE = "way.land"
TIMEOUT = 5.0

sway = None


def setUpModule():
    global sway
    sway = unittest.enterModuleContext(Sway())


class WaylandCase(unittest.TestCase):
    """Launching the program under sway and finding its window."""

    session = None  # a sway of the test's own, else the module's

    def compositor(self):
        return self.session or sway

    def setUp(self):
        if sway.failure:
            self.skipTest(f"no headless sway to run under: {sway.failure}")

    def launch(self, env_extra=None, stderr=subprocess.PIPE, folder=None):
        """The program as a copy named EXE_NAME (in a folder named for the
        test, or `folder`), and its window."""
        folder = folder or self.id().rsplit(".", 1)[-1]
        exe = self.compositor().scene_folder(folder, EXE_NAME, ARGS.scene, ARGS.assets)
        proc = self.compositor().start([exe], cwd=os.path.dirname(exe), env_extra=env_extra, stderr=stderr)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        return proc, self.wait_for_view(proc, lambda: self.compositor().views_of(proc.pid))

    def wait_for_view(self, proc, find):
        """The first window find() gives, once it gives one; a failure if
        the program ends first."""
        def why(_):
            ended = proc.poll() is not None
            err = proc.stderr.read().decode().strip()[-400:] if ended and proc.stderr else "(running)"
            return (f"no window of the program under sway (exit code {proc.poll()}, stderr {err!r},"
                    f" windows {self.compositor().views()})")

        views = wait_until(lambda: find() or proc.poll() is not None, TIMEOUT, message=why)
        if views is True:
            self.fail(why(None))
        return views[0]

    def view(self, proc):
        views = self.compositor().views_of(proc.pid)
        self.assertEqual(len(views), 1, f"windows {self.compositor().views()}")
        return views[0]


class WaylandTest(WaylandCase):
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

    def test_a_resize_by_the_compositor_is_undone(self):
        """The window has one size outside full screen: sway resizing the
        floating window, larger or smaller, finds it back at 800x600 (and
        staying there), showing the picture unscaled."""
        proc, _ = self.launch()
        self.unscaled_picture(proc, "the window does not show the unscaled picture")
        for width, height in ((1000, 700), (640, 480)):
            with self.subTest(f"resized to {width}x{height}"):
                sway.run(["swaymsg", f"[pid={proc.pid}] resize set {width} {height}"])
                view = wait_until(lambda: self.view(proc), TIMEOUT, steady_for=0.5,
                                  accept=lambda v: v.rect[2:] == (CLIENT_W, CLIENT_H),
                                  message=lambda v: f"not back at 800x600: {v}")
                self.assertEqual(view.kind, "floating_con", view)
                self.unscaled_picture(proc, "the window does not show the unscaled picture after the resize")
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


def scaled_to_fit(width, height):
    """The picture's place scaled to fit a screen of width x height, keeping
    its shape, centred: x, y, width, height."""
    if width * CLIENT_H >= height * CLIENT_W:
        shown = (height * CLIENT_W // CLIENT_H, height)
    else:
        shown = (width, width * CLIENT_H // CLIENT_W)
    return ((width - shown[0]) // 2, (height - shown[1]) // 2, *shown)


class HighDpiTest(WaylandCase):
    """The output at a scale: the mode in device pixels, sway's scale, and
    the scale at which the window shows the picture in device pixels (the
    largest whole number up to the output's at which it fits)."""
    CASES = [
        ("2560x2048 at scale 2: 1600x1200 device pixels", (2560, 2048), 2, 2),
        ("1920x1080 at scale 2: no room for 1600x1200, 800x600 device pixels", (1920, 1080), 2, 1),
        ("1280x1024 at scale 2: 800x600 device pixels, full screen 1280x960", (1280, 1024), 2, 1),
    ]

    def set_output(self, mode, scale):
        sway.set_output(mode, scale)
        self.addCleanup(sway.set_output, OUTPUT, 1)

    def launch_logged(self, folder):
        """The program with its Wayland requests logged: sway doubles a
        buffer of scale 1 on an output of scale 2 by the nearest pixel, so
        only the requests tell a 1600x1200 buffer from a doubled 800x600 one."""
        log_path = os.path.join(self.compositor().tmp, folder + ".log")
        log = open(log_path, "w")
        self.addCleanup(log.close)
        proc, _ = self.launch(env_extra={"WAYLAND_DEBUG": "client"}, stderr=log, folder=folder)
        return proc, log_path

    def check_buffers(self, log_path, size, output_scale):
        """The buffer shown last is size in device pixels at the output's scale."""
        wait_until(lambda: last_buffer_shown(log_path), TIMEOUT, accept=lambda got: got == (*size, output_scale),
                   message=lambda got: f"the buffer shown (width, height, scale) is {got},"
                                       f" not {(*size, output_scale)}")

    def check_window(self, proc, log_path, mode, output_scale, scale):
        """The window floats at the picture's size in device pixels over the
        output's scale, all of it on the output, with that size as its
        minimum and maximum (full screen drops them), in buffers of device
        pixels, and shows a whole frame of uniform scale x scale blocks."""
        size = (CLIENT_W * scale // output_scale, CLIENT_H * scale // output_scale)
        view = wait_until(lambda: self.view(proc), TIMEOUT,
                          accept=lambda v: not v.full_screen and v.rect[2:] == size,
                          message=lambda v: f"not a {size[0]}x{size[1]} window: {v}")
        self.assertEqual(view.kind, "floating_con", view)
        wait_until(lambda: size_limits(log_path), TIMEOUT, accept=lambda got: got == (size, size),
                   message=lambda got: f"the window's (minimum, maximum) size is {got}, not fixed at {size}")
        x, y, width, height = view.rect
        self.assertTrue(x >= 0 and y >= 0 and x + width <= mode[0] // output_scale
                        and y + height <= mode[1] // output_scale, f"not on the output: {view}")
        self.check_buffers(log_path, (CLIENT_W * scale, CLIENT_H * scale), output_scale)

        def problem():
            x, y, width, height = self.view(proc).rect
            shot = sway.device_shot(x, y, width, height)
            if (shot.width, shot.height) != (CLIENT_W * scale, CLIENT_H * scale):
                return f"a shot of {shot.width}x{shot.height} device pixels"
            return blocks_problem(shot, 0, 0, scale) or frame_problem(
                SCENERY, scaled_down(shot, 0, 0, shot.width, shot.height))
        wait_until(problem, TIMEOUT, accept=lambda got: got is None, interval=0.1,
                   message=lambda got: f"the window's picture at scale {scale}: {got}")

    def check_full_screen(self, proc, log_path, mode, output_scale):
        """The window covers the output, and the shot at its device
        resolution shows every line and column of the picture scaled to fit,
        with black bars."""
        logical = (mode[0] // output_scale, mode[1] // output_scale)
        wait_until(lambda: self.view(proc), TIMEOUT, accept=lambda v: v.full_screen == 1 and v.rect == (0, 0, *logical),
                   message=lambda v: f"not full screen: {v}")
        self.check_buffers(log_path, mode, output_scale)
        x, y, width, height = scaled_to_fit(*mode)

        def problem():
            shot = sway.device_shot(0, 0, *logical)
            if (shot.width, shot.height) != tuple(mode):
                return f"a shot of {shot.width}x{shot.height} device pixels"
            bars = set(shot.bgr(0, 0, mode[0], y) + shot.bgr(0, y + height, mode[0], mode[1] - y - height))
            for row in range(0, mode[1], 5):
                bars |= set(shot.bgr(0, row, x, 1) + shot.bgr(x + width, row, mode[0] - x - width, 1))
            if bars - {0}:
                return "the bars are not black"
            return frame_problem(SCENERY, scaled_down(shot, x, y, width, height))
        wait_until(problem, TIMEOUT, accept=lambda got: got is None, interval=0.1,
                   message=lambda got: f"the full-screen picture: {got}")

    def test_window_full_screen_and_back(self):
        for n, (name, mode, output_scale, scale) in enumerate(self.CASES):
            with self.subTest(name):
                self.set_output(mode, output_scale)
                proc, log_path = self.launch_logged(f"high-dpi-{n}")
                self.check_window(proc, log_path, mode, output_scale, scale)
                sway.run(ALT_ENTER)
                self.check_full_screen(proc, log_path, mode, output_scale)
                sway.run(ALT_ENTER)
                self.check_window(proc, log_path, mode, output_scale, scale)
                sway.run(ESCAPE)
                assert_exit(proc, 0, TIMEOUT)
                self.doCleanups()

    def test_fractional_scale_1_5(self):
        """sway 1.7 tells a client of an output at 1.5 that its scale is 2
        (rounded up; there is no fractional scale to learn) and shows a
        buffer of scale 2 reduced by three quarters. The window takes the
        scale it is told: 1600x1200 buffers at scale 2, an 800x600 window
        in the output's 1706x1365 logical units, which sway shows at 1200x900
        device pixels, smoothed rather than crisp; all of it on the output."""
        sway.set_output((2560, 2048), 1.5)
        self.addCleanup(sway.set_output, OUTPUT, 1)
        output = json.loads(sway.run(["swaymsg", "-t", "get_outputs", "-r"]))[0]["rect"]
        proc, log_path = self.launch_logged("fractional")
        view = wait_until(lambda: self.view(proc), TIMEOUT, accept=lambda v: v.rect[2:] == (CLIENT_W, CLIENT_H),
                          message=lambda v: f"not an 800x600 window: {v}")
        x, y, width, height = view.rect
        self.assertTrue(x >= 0 and y >= 0 and x + width <= output["width"] and y + height <= output["height"],
                        f"not on the output of {output}: {view}")
        self.check_buffers(log_path, (2 * CLIENT_W, 2 * CLIENT_H), 2)
        sway.run(ESCAPE)
        assert_exit(proc, 0, TIMEOUT)

    def test_the_outputs_scale_changed_while_it_runs(self):
        """1920x1080 at scale 1, then 2 (the 800x600 window would no longer
        fit: it takes 400x300 logical units, 800x600 device pixels), then 1
        again; then 2 while full screen, and the window after it at 2's size."""
        mode = (1920, 1080)
        self.set_output(mode, 1)
        proc, log_path = self.launch_logged("scale-change")
        self.check_window(proc, log_path, mode, 1, 1)
        for output_scale in (2, 1):
            with self.subTest(f"to scale {output_scale}"):
                sway.set_output(mode, output_scale)
                self.check_window(proc, log_path, mode, output_scale, 1)
        with self.subTest("to scale 2 in full screen, then back in the window"):
            sway.run(ALT_ENTER)
            self.check_full_screen(proc, log_path, mode, 1)
            sway.set_output(mode, 2)
            self.check_full_screen(proc, log_path, mode, 2)
            sway.run(ALT_ENTER)
            self.check_window(proc, log_path, mode, 2, 1)
        sway.run(ESCAPE)
        assert_exit(proc, 0, TIMEOUT)

    def test_moved_to_an_output_at_another_scale(self):
        """A second output, 1920x1080 at scale 2 right of the first (at
        scale 1), in a sway of its own: the window moved there takes 400x300
        logical units, 800x600 device pixels, and back on the first 800x600
        again. sway says nothing of where an output sits (0, 0 for all), so
        this shows the window's output is told from SDL's screen of it."""
        own = self.session = self.enterContext(Sway())
        if own.failure:
            self.skipTest(f"no second sway: {own.failure}")
        own.run(["swaymsg", "create_output"])
        second = "HEADLESS-2"
        wait_until(lambda: [o["name"] for o in json.loads(own.run(["swaymsg", "-t", "get_outputs", "-r"]))],
                   TIMEOUT, accept=lambda got: second in got, message=lambda got: f"outputs {got}")
        own.run(["swaymsg", f"output {second} mode 1920x1080 position {OUTPUT[0]} 0 scale 2"])
        own.run(["swaymsg", "focus output HEADLESS-1"])
        proc, log_path = self.launch_logged("moved")
        self.check_buffers(log_path, (CLIENT_W, CLIENT_H), 1)
        moves = [(second, 2, (CLIENT_W // 2, CLIENT_H // 2)), ("HEADLESS-1", 1, (CLIENT_W, CLIENT_H))]
        for output, scale, size in moves:
            with self.subTest(f"on {output}"):
                own.run(["swaymsg", f"[pid={proc.pid}] move container to output {output}"])
                wait_until(lambda: self.view(proc), TIMEOUT, accept=lambda v: v.rect[2:] == size,
                           message=lambda v: f"not a {size[0]}x{size[1]} window: {v}")
                self.check_buffers(log_path, (CLIENT_W, CLIENT_H), scale)

if __name__ == "__main__":
    unittest.main(verbosity=2)
