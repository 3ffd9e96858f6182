"""A headless sway (pixman renderer, no input devices) to run the program
under on native Wayland, with WAYLAND_DISPLAY set and DISPLAY unset: its
window tree through swaymsg, screenshots through grim, keys typed through a
virtual keyboard (wtype), and the program's own Wayland requests read from
a WAYLAND_DEBUG log.

sway refuses to run as root, so as root the compositor and every client run
as the unprivileged user `nobody` (setpriv) with a runtime folder it owns.
Everything it started is killed by PID at close."""

import json
import os
import pwd
import re
import shutil
import subprocess
import tempfile

from pictures import CLIENT_H
from processes import kill_all, started
from waiting import wait_until
from xsession import BITMAPS, ROOT_RGB

USER = "nobody"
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

    def bgr(self, x, y, width, height):
        """A rectangle's pixels as bytes, blue, green and red for each, rows top first."""
        rgb = b"".join(self._pixels[((y - self.y + r) * self.width + x - self.x) * 3:
                                    ((y - self.y + r) * self.width + x - self.x + width) * 3]
                       for r in range(height))
        out = bytearray(len(rgb))
        out[0::3], out[1::3], out[2::3] = rgb[2::3], rgb[1::3], rgb[0::3]
        return bytes(out)


class View:
    """A client window of sway's tree."""

    def __init__(self, pid, name, kind, rect, full_screen):
        self.pid, self.name, self.kind, self.rect, self.full_screen = pid, name, kind, rect, full_screen

    def __repr__(self):
        return f"View({self.pid}, {self.name!r}, {self.kind}, {self.rect}, full screen {self.full_screen})"


class Sway:
    """A headless sway with a folder of its own. As a context: sway.failure
    is None once it is up, else why it is not."""

    def __init__(self):
        self.procs = []
        self.failure = None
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

    def __enter__(self):
        return started(self, self._open)

    def __exit__(self, *exc):
        self.close()

    def env(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
               "XDG_RUNTIME_DIR": self.runtime, "SDL_AUDIODRIVER": "dummy"}
        if self.wayland_display:
            env["WAYLAND_DISPLAY"] = self.wayland_display
        if self.swaysock:
            env["SWAYSOCK"] = self.swaysock
        return env

    def start(self, argv, cwd=None, env_extra=None, stderr=subprocess.PIPE, pass_fds=()):
        """env_extra: variables to set, or with None to unset."""
        env = self.env()
        env.update(env_extra or {})
        env = {k: v for k, v in env.items() if v is not None}
        proc = subprocess.Popen(self.as_user + argv, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                stderr=stderr, pass_fds=pass_fds)
        self.procs.append(proc)
        return proc

    def run(self, argv, check=True):
        result = subprocess.run(self.as_user + argv, env=self.env(), capture_output=True,
                                timeout=10)
        if check and result.returncode != 0:
            raise RuntimeError(f"{argv} failed: {result.stderr.decode().strip()}")
        return result.stdout

    def _open(self):
        """Starts sway; self.failure says why it is not up, if it is not."""
        self.failure = self._start_sway()

    def _start_sway(self):
        for tool in ("sway", "swaymsg", "grim", "wtype"):
            if shutil.which(tool) is None:
                return f"{tool} is not installed"
        sway = self.start(["sway", "-c", self.config], env_extra={
            "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_HEADLESS_OUTPUTS": "1"})

        def up():
            if sway.poll() is not None:
                return f"sway exited with {sway.returncode}: {sway.stderr.read().decode()[-400:]}"
            names = os.listdir(self.runtime)
            sockets = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            if sockets and ipc:
                self.wayland_display = sockets[0]
                self.swaysock = os.path.join(self.runtime, ipc[0])
                if self.run(["swaymsg", "-t", "get_outputs"], check=False):
                    return "up"
            return None

        try:
            state = wait_until(up, 10, message="sway starting")
        except AssertionError:
            return "sway did not open its Wayland socket within 10 s"
        return None if state == "up" else state

    def views(self):
        """Every client window of the tree."""
        tree = json.loads(self.run(["swaymsg", "-t", "get_tree", "-r"]))
        found = []

        def walk(node):
            if node.get("pid"):
                rect, inner = node["rect"], node["window_rect"]
                found.append(View(node["pid"], node["name"], node["type"],
                                  (rect["x"] + inner["x"], rect["y"] + inner["y"],
                                   inner["width"], inner["height"]), node.get("fullscreen_mode")))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(tree)
        return found

    def views_of(self, pid):
        # setpriv execs the program, so its PID is the program's.
        return [v for v in self.views() if v.pid == pid]

    def scene_folder(self, name, exe_name, scene, assets):
        """A folder named `name` holding the three pictures and the program
        as `exe_name`, readable by the user the clients run as; the program's path."""
        folder = os.path.join(self.tmp, name)
        os.mkdir(folder, 0o755)
        for bmp in BITMAPS:
            shutil.copy(os.path.join(assets, bmp), folder)
        exe = os.path.join(folder, exe_name)
        shutil.copy(scene, exe)
        for entry in os.listdir(folder):
            os.chmod(os.path.join(folder, entry), 0o755 if entry == exe_name else 0o644)
        os.chmod(folder, 0o755)
        return exe

    def shot(self, x, y, width, height):
        data = self.run(["grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}", "-"])
        return PpmShot(data, x, y)

    def device_shot(self, x, y, width, height):
        """A rectangle given in the layout's logical units, at the output's
        device resolution (grim's scale is the output's): its pixels from
        (0, 0)."""
        return PpmShot(self.run(["grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}", "-"]), 0, 0)

    def set_output(self, mode, scale):
        """The output's mode in device pixels and its scale, once sway
        reports them."""
        self.run(["swaymsg", f"output HEADLESS-1 mode {mode[0]}x{mode[1]} scale {scale}"])

        def reported():
            output = json.loads(self.run(["swaymsg", "-t", "get_outputs", "-r"]))[0]
            return (output["current_mode"]["width"], output["current_mode"]["height"]), output["scale"]
        wait_until(reported, 5, accept=lambda got: got == (tuple(mode), scale),
                   message=lambda got: f"the output at {got}, not {mode} at {scale}")

    def close(self):
        kill_all(self.procs)
        shutil.rmtree(self.tmp, ignore_errors=True)


def damage_per_commit(log_path):
    """From a WAYLAND_DEBUG=client log: for each commit of a surface that
    attaches a new buffer, the set of buffer rows its damage requests cover."""
    request = re.compile(r"-> wl_surface@(\d+)\.(attach|damage|damage_buffer|commit)\((.*)\)$")
    pending = {}  # surface: [buffer attached, rows damaged]
    commits = []
    with open(log_path, errors="replace") as f:
        for line in f:
            m = request.search(line.strip())
            if not m:
                continue
            surface, name, args = m.groups()
            state = pending.setdefault(surface, [False, set()])
            if name == "attach":
                state[0] = not args.startswith("nil")
            elif name in ("damage", "damage_buffer"):
                _, y, _, height = (int(v) for v in args.split(","))
                state[1] |= set(range(max(y, 0), min(y + height, CLIENT_H)))
            else:
                if state[0]:
                    commits.append(state[1])
                pending[surface] = [False, set()]
    return commits


def last_buffer_shown(log_path):
    """From a WAYLAND_DEBUG=client log, for the surface that commits most
    buffers (the window's, a frame each): the size of the buffer its latest
    such commit showed and the buffer scale that commit put in force (the
    latest set before it, 1 where none was); None before any."""
    request = re.compile(r"-> (wl_surface|wl_shm_pool)@(\d+)\.(create_buffer|attach|set_buffer_scale|commit)\((.*)\)$")
    sizes = {}
    surfaces = {}  # id: [scale, buffer attached, commits with a buffer, last shown]
    with open(log_path, errors="replace") as f:
        for line in f:
            m = request.search(line.strip())
            if not m:
                continue
            kind, target, name, args = m.groups()
            fields = [a.strip() for a in args.split(",")]
            if kind == "wl_shm_pool":
                sizes[fields[0].split()[-1]] = (int(fields[2]), int(fields[3]))
                continue
            state = surfaces.setdefault(target, [1, None, 0, None])
            if name == "attach":
                state[1] = None if fields[0].startswith("nil") else fields[0]
            elif name == "set_buffer_scale":
                state[0] = int(fields[0])
            elif state[1] is not None:
                state[2] += 1
                state[3] = (*sizes.get(state[1], (0, 0)), state[0])
                state[1] = None
    busiest = max(surfaces.values(), key=lambda state: state[2], default=None)
    return busiest[3] if busiest else None


def size_limits(log_path):
    """From a WAYLAND_DEBUG=client log: the window's minimum and maximum
    size as its latest xdg_toplevel requests left them, ((w, h), (w, h)),
    None for one never requested."""
    request = re.compile(r"-> xdg_toplevel@\d+\.set_(min|max)_size\((\d+), (\d+)\)$")
    limits = {"min": None, "max": None}
    with open(log_path, errors="replace") as f:
        for line in f:
            m = request.search(line.strip())
            if m:
                limits[m.group(1)] = (int(m.group(2)), int(m.group(3)))
    return limits["min"], limits["max"]
