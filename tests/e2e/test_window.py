"""The scene's window under a real X server (Xvfb with openbox): title, size,
centring, the window's controls, black before the first frame, ESC, close
requests, full screen, signals and the screen saver. Every check runs twice:
with the way of presenting the program picks itself (Xvfb has no GPU: the X11
window surface), and with SDL's OpenGL renderer forced, which re-creates the
X window when it starts (here on Mesa's software rasterizer)."""

import os
import signal
import time
import unittest

from arguments import parse_args
from pictures import CLIENT_H, CLIENT_W, Picture, Scenery, frame_problem
from processes import child_running, kill_pid
from waiting import assert_exit, wait_until
from window_checks import (DECOR_RESIZEH, FUNC_CLOSE, FUNC_MAXIMIZE, FUNC_MINIMIZE, FUNC_MOVE, FUNC_RESIZE,
                           MWM_DECORATIONS, MWM_FUNCTIONS, check_alt_enter_round_trip,
                           check_close_request_ignored, check_escape_ends_with_0, check_new_window_placed,
                           check_title_from_file_name)
from xsession import XSession, root_colour

ARGS = parse_args()
session = None
scenery = None
# How long a held start-up waits at its open of background.bmp.
HOLD_S = 2


def setUpModule():
    global session, scenery
    scenery = Scenery(ARGS.assets)
    session = unittest.enterModuleContext(XSession())


class WindowTest(unittest.TestCase):
    # SDL_RENDER_DRIVER for the program, or None for its own choice.
    render_driver = None

    def launch(self, executable=None, hold=False, env=None):
        """Starts the scene; returns the process started and the program's pid.
        With hold it runs under strace, which holds its open of background.bmp
        for HOLD_S: start-up then waits in the middle, after the window has
        opened and before the first frame can be drawn, while the display
        thread goes on."""
        folder = session.scene_dir(ARGS.assets, name=self.id().rsplit(".", 1)[-1])
        if self.render_driver:
            env = dict(env or session.env(), SDL_RENDER_DRIVER=self.render_driver)
        argv = [executable or ARGS.scene]
        if hold:
            argv = ["strace", "-f", "-qq", "--seccomp-bpf", "-e", "signal=none", "-o", "/dev/null",
                    "-e", "trace=openat", "-P", "background.bmp",
                    "-e", f"inject=openat:delay_enter={HOLD_S * 1_000_000}"] + argv
        proc = session.start(argv, cwd=folder, env=env)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        if not hold:
            return proc, proc.pid
        # The program is strace's child once it runs the executable (strace
        # forks others of its own first); strace ends with its exit code.
        executable = os.path.realpath(argv[-1])
        program = wait_until(lambda: child_running(proc.pid, executable), 10, interval=0.001,
                             message="strace started no program")
        self.addCleanup(kill_pid, program)
        return proc, program

    def launch_window(self, executable=None, env=None):
        proc, _ = self.launch(executable, env=env)
        return proc, session.find_window(proc.pid)

    def assert_escape_exits_0(self, proc, window):
        check_escape_ends_with_0(session, proc, window, 10)

    def wait_centred_800x600(self, window):
        """The frame centred on the work area within 1 px, the client area 800x600."""
        wait_until(lambda: session.placement(window), 3,
                   accept=lambda got: got["client"][2:] == (CLIENT_W, CLIENT_H)
                   and max(abs(got["off"][0]), abs(got["off"][1])) <= 1,
                   message="an 800x600 window centred within 1 px")

    def test_title_is_the_executable_name_without_its_last_extension(self):
        check_title_from_file_name(self, session, ARGS.scene, "my.demo.bin", self.launch_window, 10)

    def test_client_area_800x600_centred_fixed_size_active_not_on_top(self):
        proc, window = self.launch_window()
        check_new_window_placed(self, session, window, focus_timeout=2)
        # Never smaller than 800x600; a larger size the window undoes itself
        # (test_desktops checks that), so the manager may offer maximise.
        self.assertIn("minimum size: 800 by 600", session.prop(window, "WM_NORMAL_HINTS"))
        # Move, minimise, maximise and close, no sizing border. openbox offers
        # maximise only to a window it may resize, so once it has mapped the
        # window, the window lets it.
        functions = FUNC_RESIZE | FUNC_MOVE | FUNC_MINIMIZE | FUNC_MAXIMIZE | FUNC_CLOSE
        hints = wait_until(lambda: session.cardinals(window, "_MOTIF_WM_HINTS"), 3,
                           accept=lambda got: len(got) >= 3 and got[1] == functions,
                           message=f"_MOTIF_WM_HINTS with functions {functions:#x}")
        self.assertEqual(hints[0] & (MWM_FUNCTIONS | MWM_DECORATIONS), MWM_FUNCTIONS | MWM_DECORATIONS,
                         f"_MOTIF_WM_HINTS {hints}")
        self.assertEqual(hints[2] & DECOR_RESIZEH, 0, f"_MOTIF_WM_HINTS decorations {hints[2]:#x}")
        self.assert_escape_exits_0(proc, window)

    def test_window_is_black_from_its_frame_appearing_to_the_first_frame(self):
        # A first run shows where the window's frame lands; the next lands
        # there too, and is looked at only once it is there.
        probe, window = self.launch_window()
        self.wait_centred_800x600(window)
        x, y, width, height = session.geometry(window)
        left, right, top, bottom = session.frame_extents(window)
        self.assert_escape_exits_0(probe, window)
        outer = (x - left - 1, y - top - 1, width + left + right + 2, height + top + bottom + 2)
        mid_x, mid_y = x + width // 2, y + height // 2
        # Each edge of the frame: a pixel just inside it and one just outside.
        edges = [((mid_x, y - top), (mid_x, y - top - 1)),
                 ((mid_x, y + height + bottom - 1), (mid_x, y + height + bottom)),
                 ((x - left, mid_y), (x - left - 1, mid_y)),
                 ((x + width + right - 1, mid_y), (x + width + right, mid_y))]
        root = root_colour()

        def framed_in_place(shot):
            return all(shot.pixel(*inside) != root and shot.pixel(*outside) == root
                       for inside, outside in edges)

        # Screenshots as fast as they come from the start: once the frame is
        # in place, the client area must be black, never what lies beneath
        # it, until the first picture, which is a whole frame.
        proc, program = self.launch(hold=True)
        black = 0

        def first_picture():
            nonlocal black
            shot = session.shot(*outer)
            if not framed_in_place(shot):
                self.assertEqual(black, 0, "the frame moved after the window showed black")
                return None
            picture = Picture(shot, (x, y))
            if picture.is_black():
                black += 1
                return None
            return picture

        picture = wait_until(first_picture, HOLD_S + 10, interval=0,
                             message=lambda _: f"no picture after {black} black screenshots")
        self.assertIsNone(frame_problem(scenery, picture), f"after {black} black screenshots")
        self.assertGreater(black, 0, "the window was never black")
        self.assert_escape_exits_0(proc, session.find_window(program))

    def test_close_request_keeps_the_window_and_the_program(self):
        proc, window = self.launch_window()
        check_close_request_ignored(self, session, proc, window)
        self.assert_escape_exits_0(proc, window)

    def test_alt_enter_switches_to_full_screen_and_back(self):
        proc, window = self.launch_window()
        # The window may move once more after it appears, when the manager
        # changes its decoration; what counts is the centred window.
        self.wait_centred_800x600(window)
        check_alt_enter_round_trip(self, session, proc, window, timeout=3, settle=0.2,
                                   windowed_again=lambda: self.wait_centred_800x600(window))
        self.assert_escape_exits_0(proc, window)

    def test_sigterm_and_ctrl_c_end_the_program(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            proc, _ = self.launch_window()
            proc.send_signal(sig)
            with self.subTest(sig.name):
                assert_exit(proc, -sig, 10)

    def test_screen_saver_is_off_while_open_and_back_after(self):
        session.set_screen_saver(1)
        self.addCleanup(session.set_screen_saver, 0)
        # The program turns the saver off itself, whatever SDL's own variable asks.
        for allow in (None, "1"):
            with self.subTest(SDL_VIDEO_ALLOW_SCREENSAVER=allow):
                env = session.env(**({"SDL_VIDEO_ALLOW_SCREENSAVER": allow} if allow else {}))
                proc, window = self.launch_window(env=env)
                time.sleep(2.5)
                self.assertEqual(session.screen_saver_state(), 0, "the saver came on while open")
                self.assert_escape_exits_0(proc, window)
                time.sleep(2.5)
                self.assertEqual(session.screen_saver_state(), 1, "the saver stays off after exit")


class OpenGlRendererWindowTest(WindowTest):
    """The same checks with SDL's OpenGL renderer, which the program takes
    where the X server has a GPU: it makes the X window anew, and the window
    must still have its controls, its black background and its picture."""
    render_driver = "opengl"

    def test_opengl_renders(self):
        # Mesa's GL is loaded, so the checks above ran over the renderer that
        # re-creates the window, not a quiet fallback to another.
        proc, window = self.launch_window()
        with open(f"/proc/{proc.pid}/maps") as f:
            self.assertRegex(f.read(), r"_dri\.so|libGLX_mesa", "no OpenGL driver loaded")
        self.assert_escape_exits_0(proc, window)


if __name__ == "__main__":
    unittest.main(verbosity=2)
