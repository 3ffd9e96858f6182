"""The scene on native Wayland: a headless sway (pixman renderer, no input
devices) and the program with WAYLAND_DISPLAY set and DISPLAY unset. The
window shows at 800x600 with the right title and the unscaled picture (grim
screenshots against assets/background.bmp), SIGTERM ends it, Alt+Enter typed
through a virtual keyboard (wtype) switches to full screen and back, and ESC
typed the same way ends it with 0.

sway refuses to run as root, so as root the compositor and every client run
as the unprivileged user `nobody` (setpriv) with a runtime folder it owns."""

import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from xsession import (CLIENT_H, CLIENT_W, ROOT_RGB, background_rows, kill_all, parse_args,
                      picture_scroll, wait_exit)

ARGS = parse_args()
BACKGROUND = background_rows(ARGS.assets)
EXE_NAME = "way.land.bin"
TITLE = "way.land"
USER = "nobody"
TIMEOUT = 5.0
OUTPUT = (1280, 1024)
# wtype makes a new virtual keyboard on each call: keys sent before the
# client has its keymap are lost, hence the pause before the keys.
ALT_ENTER = ["wtype", "-s", "300", "-M", "alt", "-k", "Return", "-m", "alt"]
ESCAPE = ["wtype", "-s", "300", "-k", "Escape"]

SWAY_CONFIG = """xwayland disable
output HEADLESS-1 mode {}x{} position 0 0 bg #{:02x}{:02x}{:02x} solid_color
default_border normal 1
focus_on_window_activation focus
""".format(*OUTPUT, *ROOT_RGB)


def poll(get, accept, timeout=TIMEOUT):
    """What get() gives once accept() takes it, or its last value at the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        got = get()
        if accept(got) or time.monotonic() > deadline:
            return got
        time.sleep(0.05)


class PpmShot:
    """A binary PPM (P6) screenshot of a rectangle at (x, y) of the output."""

    def __init__(self, data, x, y):
        # Four header fields separated by whitespace, then exactly one
        # whitespace byte before the pixels.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        assert fields[0] == b"P6" and fields[3] == b"255", fields
        self.width, self.height = int(fields[1]), int(fields[2])
        self._pixels = data[pos + 1:]
        assert len(self._pixels) == self.width * self.height * 3, len(self._pixels)
        self.x, self.y = x, y

    def pixel(self, x, y):
        o = ((y - self.y) * self.width + (x - self.x)) * 3
        p = self._pixels
        return (p[o] << 16) | (p[o + 1] << 8) | p[o + 2]


class Sway:
    """A headless sway with a folder of its own; everything it started is
    killed by PID at close."""

    def __init__(self):
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="scene-wayland-")
        os.chmod(self.tmp, 0o755)
        self.as_user = []
        uid = os.getuid()
        if os.geteuid() == 0:
            entry = pwd.getpwnam(USER)
            uid = entry.pw_uid
            self.as_user = ["setpriv", f"--reuid={entry.pw_uid}", f"--regid={entry.pw_gid}",
                            "--clear-groups", "--pdeathsig", "SIGKILL"]
        self.runtime = os.path.join(self.tmp, "run")
        self.home = os.path.join(self.tmp, "home")
        for folder in (self.runtime, self.home):
            os.mkdir(folder, 0o700)
            os.chown(folder, uid, -1)
        self.config = os.path.join(self.tmp, "sway.conf")
        with open(self.config, "w") as f:
            f.write(SWAY_CONFIG)
        os.chmod(self.config, 0o644)
        self.wayland_display = None
        self.swaysock = None

    def env(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
               "XDG_RUNTIME_DIR": self.runtime, "SDL_AUDIODRIVER": "dummy"}
        if self.wayland_display:
            env["WAYLAND_DISPLAY"] = self.wayland_display
        if self.swaysock:
            env["SWAYSOCK"] = self.swaysock
        return env

    def start(self, argv, cwd=None, env_extra=None, pass_fds=()):
        """env_extra: variables to set, or with None to unset."""
        env = self.env()
        env.update(env_extra or {})
        env = {k: v for k, v in env.items() if v is not None}
        proc = subprocess.Popen(self.as_user + argv, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, pass_fds=pass_fds)
        self.procs.append(proc)
        return proc

    def run(self, argv, check=True):
        result = subprocess.run(self.as_user + argv, env=self.env(), capture_output=True,
                                timeout=10)
        if check and result.returncode != 0:
            raise RuntimeError(f"{argv} failed: {result.stderr.decode().strip()}")
        return result.stdout

    def open(self):
        """None once sway is up, else why it is not."""
        for tool in ("sway", "swaymsg", "grim", "wtype"):
            if shutil.which(tool) is None:
                return f"{tool} is not installed"
        sway = self.start(["sway", "-c", self.config], env_extra={
            "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_HEADLESS_OUTPUTS": "1"})
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            names = os.listdir(self.runtime)
            sockets = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            if sockets and ipc:
                self.wayland_display = sockets[0]
                self.swaysock = os.path.join(self.runtime, ipc[0])
                if self.run(["swaymsg", "-t", "get_outputs"], check=False):
                    return None
            if sway.poll() is not None:
                return f"sway exited with {sway.returncode}: {sway.stderr.read().decode()[-400:]}"
            time.sleep(0.05)
        return "sway did not open its Wayland socket within 10 s"

    def views(self):
        """Every client window of the tree: (pid, name, type, content rect,
        full-screen mode)."""
        tree = json.loads(self.run(["swaymsg", "-t", "get_tree", "-r"]))
        found = []

        def walk(node):
            if node.get("pid"):
                rect, inner = node["rect"], node["window_rect"]
                found.append((node["pid"], node["name"], node["type"],
                              (rect["x"] + inner["x"], rect["y"] + inner["y"],
                               inner["width"], inner["height"]), node.get("fullscreen_mode")))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(tree)
        return found

    def scene_folder(self, name, exe_name):
        """A folder named `name` holding the three pictures and the program
        as `exe_name`, readable by the user the clients run as; the program's path."""
        folder = os.path.join(self.tmp, name)
        os.mkdir(folder, 0o755)
        for bmp in ("background.bmp", "goodship.bmp", "badship.bmp"):
            shutil.copy(os.path.join(ARGS.assets, bmp), folder)
        exe = os.path.join(folder, exe_name)
        shutil.copy(ARGS.scene, exe)
        for entry in os.listdir(folder):
            os.chmod(os.path.join(folder, entry), 0o755 if entry == exe_name else 0o644)
        os.chmod(folder, 0o755)
        return exe

    def shot(self, x, y, width, height):
        data = self.run(["grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}", "-"])
        return PpmShot(data, x, y)

    def close(self):
        kill_all(self.procs)
        shutil.rmtree(self.tmp, ignore_errors=True)


sway = None
sway_failure = None


def setUpModule():
    global sway, sway_failure
    sway = Sway()
    sway_failure = sway.open()


def tearDownModule():
    sway.close()


class WaylandTest(unittest.TestCase):
    def setUp(self):
        if sway_failure:
            self.skipTest(f"no headless sway to run under: {sway_failure}")

    def launch(self):
        """The program as a copy named EXE_NAME, and its window's content rect."""
        exe = sway.scene_folder(self.id().rsplit(".", 1)[-1], EXE_NAME)
        proc = sway.start([exe], cwd=os.path.dirname(exe))
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            # setpriv execs the program, so its PID is the program's.
            views = [v for v in sway.views() if v[0] == proc.pid]
            if views:
                return proc, views[0]
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        self.fail(f"no window of the program under sway within {TIMEOUT} s (exit code"
                  f" {proc.poll()}, stderr {proc.stderr.read().decode().strip()[-400:] if proc.poll() is not None else '(running)'!r},"
                  f" windows {sway.views()})")

    def content_rect(self, proc):
        views = [v for v in sway.views() if v[0] == proc.pid]
        self.assertEqual(len(views), 1, f"windows {sway.views()}")
        return views[0][3]

    def unscaled_picture(self, proc):
        """The shot of the window's content and the scroll offset of the
        unscaled picture in it (None when it does not show it in time)."""
        def look():
            # sway moves a new window down once its title bar is on.
            x, y = self.content_rect(proc)[:2]
            shot = sway.shot(x, y, CLIENT_W, CLIENT_H)
            return shot, picture_scroll(shot.pixel, x, y, BACKGROUND)
        return poll(look, lambda got: got[1] is not None)

    def test_window_800x600_unscaled_picture_and_sigterm(self):
        proc, (_, name, kind, rect, _) = self.launch()
        with self.subTest("title"):
            self.assertEqual(name, TITLE)
        with self.subTest("floating at 800x600"):
            self.assertEqual(rect[2:], (CLIENT_W, CLIENT_H), f"{kind} window at {rect}")
            self.assertEqual(kind, "floating_con")
        with self.subTest("the unscaled picture"):
            shot, scroll = self.unscaled_picture(proc)
            x, y = shot.x, shot.y
            self.assertIsNotNone(scroll, "the free rows do not show the background unscaled; pixels"
                                         f" (0,500) {shot.pixel(x, y + 500):06x},"
                                         f" (400,500) {shot.pixel(x + 400, y + 500):06x}")
            # The picture scrolls: a later shot shows it at another offset.
            time.sleep(0.3)
            later = picture_scroll(sway.shot(x, y, CLIENT_W, CLIENT_H).pixel, x, y, BACKGROUND)
            self.assertIsNotNone(later)
            self.assertNotEqual(later, scroll, "the picture does not move")
        with self.subTest("SIGTERM ends it"):
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(wait_exit(proc, TIMEOUT), -signal.SIGTERM)

    def test_alt_enter_to_full_screen_and_back(self):
        proc, _ = self.launch()

        def view():
            return [v for v in sway.views() if v[0] == proc.pid][0]

        sway.run(ALT_ENTER)
        got = poll(view, lambda v: v[4] == 1 and v[3] == (0, 0, *OUTPUT))
        self.assertEqual((got[4], got[3]), (1, (0, 0, *OUTPUT)), f"not full screen: {got}")
        # Scaled by 1.6 to 1280x960: black bars of 32 lines above and below,
        # the picture between them.
        bar = (OUTPUT[1] - CLIENT_H * OUTPUT[0] // CLIENT_W) // 2

        def bars_and_middle():
            shot = sway.shot(0, 0, *OUTPUT)
            bars = {shot.pixel(x, y) for x in range(0, OUTPUT[0], 7)
                    for y in (*range(0, bar - 1, 3), *range(OUTPUT[1] - bar + 1, OUTPUT[1], 3))}
            return bars, [shot.pixel(x, OUTPUT[1] - bar - 40) for x in range(0, OUTPUT[0], 7)]

        bars, middle = poll(bars_and_middle, lambda got: got[0] == {0} and 0 not in got[1])
        self.assertEqual(bars, {0}, "the bars above and below the picture are not black")
        self.assertNotIn(0, middle, "the picture does not fill the screen's width")

        sway.run(ALT_ENTER)
        got = poll(view, lambda v: not v[4] and v[3][2:] == (CLIENT_W, CLIENT_H))
        self.assertEqual((got[2], bool(got[4]), got[3][2:]), ("floating_con", False, (CLIENT_W, CLIENT_H)),
                         f"not back in the 800x600 window: {got}")
        self.assertIsNotNone(self.unscaled_picture(proc)[1], "the window does not show the unscaled picture again")
        sway.run(ESCAPE)
        self.assertEqual(wait_exit(proc, TIMEOUT), 0)

    def test_escape_from_a_virtual_keyboard_exits_0(self):
        proc, _ = self.launch()
        sway.run(ESCAPE)
        self.assertEqual(wait_exit(proc, TIMEOUT), 0, proc.stderr.read().decode()
                         if proc.poll() is not None else "still running after ESC")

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
                exe = sway.scene_folder("socket-" + name.replace(" ", "-"), EXE_NAME)
                handed = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                handed.connect(os.path.join(sway.runtime, sway.wayland_display))
                with handed:
                    proc = sway.start([exe], cwd=os.path.dirname(exe), pass_fds=(handed.fileno(),),
                                      env_extra={"WAYLAND_SOCKET": str(handed.fileno()), **variables})
                self.addCleanup(lambda proc=proc: proc.poll() is None and (proc.kill(), proc.wait()))
                views = poll(lambda: [v for v in sway.views() if v[1] == TITLE],
                             lambda got: got or proc.poll() is not None)
                self.assertTrue(views, f"no window under sway (exit code {proc.poll()}, stderr"
                                       f" {proc.stderr.read().decode()[-400:] if proc.poll() is not None else ''!r})")
                self.assertEqual(views[0][3][2:], (CLIENT_W, CLIENT_H))
                sway.run(ESCAPE)
                self.assertEqual(wait_exit(proc, TIMEOUT), 0, "ESC did not end it")


if __name__ == "__main__":
    unittest.main(verbosity=2)
