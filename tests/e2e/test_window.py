"""The scene's window under a real X server (Xvfb with openbox): title, size,
centring, the window's controls, black before the first frame, ESC, close
requests, full screen, signals and the screen saver. Every check runs twice:
with the way of presenting the program picks itself (Xvfb has no GPU: the X11
window surface), and with SDL's OpenGL renderer forced, which re-creates the
X window when it starts (here on Mesa's software rasterizer)."""

import os
import shutil
import signal
import stat
import time
import unittest

from scene_picture import Picture, Scenery, frame_problem
from xsession import (CLIENT_H, CLIENT_W, SCREEN_H, SCREEN_W, XSession, check_close_request_ignored,
                      check_letterboxed, check_new_window_placed, check_title,
                      parse_args, root_colour, wait_exit)

ARGS = parse_args()
session = None
scenery = None
# How long a held start-up waits at its open of background.bmp.
HOLD_S = 2
# _MOTIF_WM_HINTS: flags (functions, decorations), functions, decorations.
MWM_FUNCTIONS, MWM_DECORATIONS = 1, 2
FUNC_RESIZE, FUNC_MOVE, FUNC_MINIMIZE, FUNC_MAXIMIZE, FUNC_CLOSE = 2, 4, 8, 16, 32
DECOR_RESIZEH = 4


def setUpModule():
    global session, scenery
    scenery = Scenery(ARGS.assets)
    session = XSession().__enter__()


def tearDownModule():
    session.close()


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
        deadline = time.monotonic() + 10
        while (program := self.child_running(proc.pid, executable)) is None:
            self.assertLess(time.monotonic(), deadline, "strace started no program")
            time.sleep(0.001)
        self.addCleanup(self.kill_quietly, program)
        return proc, program

    @staticmethod
    def child_running(parent, executable):
        with open(f"/proc/{parent}/task/{parent}/children") as f:
            pids = f.read().split()
        for pid in pids:
            try:
                if os.readlink(f"/proc/{pid}/exe") == executable:
                    return int(pid)
            except OSError:
                pass
        return None

    @staticmethod
    def kill_quietly(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def launch_window(self, executable=None, env=None):
        proc, _ = self.launch(executable, env=env)
        return proc, session.find_window(proc.pid)

    def assert_exit(self, proc, expected):
        code = wait_exit(proc, 10)
        if code is None:
            proc.kill()
            proc.wait()
            self.fail("the program did not end")
        self.assertEqual(code, expected, proc.stderr.read().decode())

    def assert_escape_exits_0(self, proc, window):
        session.activate(window)
        session.key("Escape")
        self.assert_exit(proc, 0)

    def test_title_is_the_executable_name_without_its_last_extension(self):
        copy = os.path.join(session.tmp, "my.demo.bin")
        shutil.copy(ARGS.scene, copy)
        os.chmod(copy, os.stat(copy).st_mode | stat.S_IXUSR)
        proc, window = self.launch_window(copy)
        check_title(self, session, window, "my.demo")
        self.assert_escape_exits_0(proc, window)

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
        hints = self.wait_for(f"_MOTIF_WM_HINTS with functions {functions:#x}",
                              lambda: session.cardinals(window, "_MOTIF_WM_HINTS"),
                              lambda got: len(got) >= 3 and got[1] == functions)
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
        deadline = time.monotonic() + HOLD_S + 10
        while True:
            self.assertLess(time.monotonic(), deadline,
                            f"no picture after {black} black screenshots")
            shot = session.shot(*outer)
            if not framed_in_place(shot):
                self.assertEqual(black, 0, "the frame moved after the window showed black")
                continue
            picture = Picture(shot, (x, y))
            if not picture.is_black():
                break
            black += 1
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
        session.activate(window)
        session.key("alt+Return")
        self.wait_geometry(window, (0, 0, SCREEN_W, SCREEN_H))
        time.sleep(0.2)
        check_letterboxed(self, session)
        session.key("alt+Return")
        self.wait_centred_800x600(window)
        self.assertIsNone(proc.poll())
        self.assert_escape_exits_0(proc, window)

    def wait_for(self, what, get, accept):
        deadline = time.monotonic() + 3
        while not accept(got := get()):
            self.assertLess(time.monotonic(), deadline, f"{what}: still {got}")
            time.sleep(0.05)
        return got

    def wait_geometry(self, window, expected):
        self.wait_for(f"geometry {expected}", lambda: session.geometry(window),
                      lambda got: got == tuple(expected))

    def wait_centred_800x600(self, window):
        """The frame centred on the work area within 1 px, the client area 800x600."""
        self.wait_for("an 800x600 window centred within 1 px", lambda: session.placement(window),
                      lambda got: got["client"][2:] == (CLIENT_W, CLIENT_H)
                      and max(abs(got["off"][0]), abs(got["off"][1])) <= 1)

    def test_sigterm_and_ctrl_c_end_the_program(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            proc, _ = self.launch_window()
            proc.send_signal(sig)
            with self.subTest(sig.name):
                self.assert_exit(proc, -sig)

    def test_screen_saver_is_off_while_open_and_back_after(self):
        session.set_screen_saver(1)
        self.addCleanup(session.set_screen_saver, 0)
        # The program turns the saver off itself, whatever SDL's own variable asks.
        for allow in (None, "1"):
            with self.subTest(SDL_VIDEO_ALLOW_SCREENSAVER=allow):
                env = session.env()
                if allow:
                    env["SDL_VIDEO_ALLOW_SCREENSAVER"] = allow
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
