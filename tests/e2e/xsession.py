"""A private X display for end-to-end tests of the scene program.

XSession starts Xvfb (1280x1024x24) and a window manager (openbox unless
asked for another of WINDOW_MANAGERS, or "none"), paints the root window a
colour that is not black, keeps one X connection for screenshots and
properties, and drives windows and keys with xdotool, wmctrl and xprop.
Everything it starts is killed by PID when the session closes, also when a
test fails, and dies with the test process (PR_SET_PDEATHSIG) if that is
killed outright. A test module enters it with unittest.enterModuleContext.
"""

import os
import shutil
import subprocess
import tempfile

from processes import die_with_parent, kill_all, started
from waiting import wait_until
from window_managers import WINDOW_MANAGERS, start_window_manager
from x_connection import XConnection

SCREEN_W, SCREEN_H = 1280, 1024
ROOT_RGB = (0x33, 0x66, 0x99)
BITMAPS = ("background.bmp", "goodship.bmp", "badship.bmp")


def root_colour():
    r, g, b = ROOT_RGB
    return (r << 16) | (g << 8) | b


class XSession:
    def __init__(self, wm="openbox", screen=(SCREEN_W, SCREEN_H), resources=None):
        """screen: Xvfb's size; resources: a resource database (as xrdb
        leaves it in RESOURCE_MANAGER) set before the window manager starts."""
        if wm not in WINDOW_MANAGERS:
            raise ValueError(f"unknown window manager {wm!r}; one of {WINDOW_MANAGERS}")
        self.wm = wm
        self.screen = screen
        self.resources = resources
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="scene-e2e-")
        self.display = None
        self.x = None
        self._displayfd = None

    # -- lifetime --------------------------------------------------------
    def __enter__(self):
        return started(self, self._start)

    def _start(self):
        self._start_xvfb()
        self.x = XConnection(self.display)
        self.x.paint_root(ROOT_RGB)
        if self.resources is not None:
            self.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                      self.resources])
        if self.wm != "none":
            manager = start_window_manager(self.wm, self.tmp, self.env(), self.procs)
            self._wait_for_wm(manager)

    def __exit__(self, *exc):
        self.close()

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.screen[0]}x{self.screen[1]}x24",
             "-noreset", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        self.procs.append(xvfb)
        os.close(write_fd)
        # Xvfb writes its display number once it accepts connections (a
        # blocking read, ended by its exit at worst). The pipe's read end
        # stays open for its lifetime.
        self._displayfd = read_fd
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise RuntimeError("Xvfb closed its display pipe")
            number += chunk
        self.display = ":" + number.decode().strip()

    def _wait_for_wm(self, manager):
        def up():
            if manager.poll() is not None:
                raise RuntimeError(f"{self.wm} exited with {manager.returncode}")
            return "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        wait_until(up, 10, message=f"{self.wm} starting")

    def close(self):
        # Xlib ends the whole process when its server goes away under an open
        # connection, so the connection closes before anything is killed.
        if self.x:
            self.x.close()
            self.x = None
        kill_all(self.procs)
        self.procs.clear()
        if self._displayfd is not None:
            os.close(self._displayfd)
            self._displayfd = None
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- programs ---------------------------------------------------------
    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("SDL_VIDEODRIVER", None)
        env["SDL_AUDIODRIVER"] = "dummy"
        env.update(extra)
        return env

    def run(self, argv, check=True, timeout=10, env=None):
        result = subprocess.run(argv, env=env or self.env(), capture_output=True, text=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{argv} failed: {result.stderr.strip()}")
        return result.stdout

    def start(self, argv, cwd=None, env=None):
        """Starts a program on this display; it is killed when the session closes."""
        proc = subprocess.Popen(argv, cwd=cwd, env=env or self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, preexec_fn=die_with_parent)
        self.procs.append(proc)
        return proc

    def scene_dir(self, assets, name="scene-run"):
        """A working folder with the three bitmaps, put back as they are in
        assets whatever a test left in their place."""
        folder = os.path.join(self.tmp, name)
        os.makedirs(folder, exist_ok=True)
        for bmp in BITMAPS:
            path = os.path.join(folder, bmp)
            if os.path.isdir(path) and not os.path.islink(path):
                os.rmdir(path)
            elif os.path.lexists(path):
                os.remove(path)
            if os.path.exists(os.path.join(assets, bmp)):
                shutil.copy(os.path.join(assets, bmp), path)
        return folder

    # -- windows ----------------------------------------------------------
    def windows_of(self, pid):
        """The visible top-level windows of process pid (its _NET_WM_PID)."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False)
        return [int(w) for w in out.split()]

    def find_window(self, pid, timeout=5.0):
        """The visible top-level window of process pid, once there is one."""
        return wait_until(lambda: self.windows_of(pid), timeout, interval=0.02,
                          message=f"no visible window of pid {pid}")[-1]

    def active_window(self):
        return self.run(["xdotool", "getactivewindow"], check=False).strip()

    def geometry(self, window):
        """(x, y, width, height) of the client area on the screen."""
        out = self.run(["xwininfo", "-id", str(window)])
        values = {}
        for line in out.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                values[key.strip()] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def prop(self, window, name):
        """xprop's line for a property (window None: the root window's)."""
        where = ["-root"] if window is None else ["-id", str(window)]
        return self.run(["xprop", *where, name], check=False).strip()

    def _values(self, window, name):
        out = self.prop(window, name)
        return [v.strip() for v in out.split("=", 1)[1].split(",")] if "=" in out else []

    def atoms(self, window, name):
        """The atom names in an ATOM-list property (_NET_WM_STATE and the like)."""
        return {a for a in self._values(window, name) if a}

    def cardinals(self, window, name):
        """The numbers of a 32-bit property, or () if it is not set."""
        return tuple(int(v, 0) for v in self._values(window, name))

    def frame_extents(self, window):
        """(left, right, top, bottom) decoration sizes from _NET_FRAME_EXTENTS."""
        return self.cardinals(window, "_NET_FRAME_EXTENTS") or (0, 0, 0, 0)

    def work_area(self):
        """(x, y, width, height) of _NET_WORKAREA's first desktop, else the screen."""
        return self.cardinals(None, "_NET_WORKAREA")[:4] or (0, 0, *self.screen)

    def placement(self, window):
        """Where the window sits: client geometry, decoration, work area, and
        how far the frame's centre lies from the work area's centre (dx, dy)."""
        x, y, width, height = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        area_x, area_y, area_w, area_h = self.work_area()
        frame = (x - left, y - top, width + left + right, height + top + bottom)
        off = (frame[0] + frame[2] / 2 - (area_x + area_w / 2),
               frame[1] + frame[3] / 2 - (area_y + area_h / 2))
        return dict(off=off, frame=frame, client=(x, y, width, height),
                    extents=(left, right, top, bottom), work_area=(area_x, area_y, area_w, area_h))

    def set_atoms(self, window, name, atom_names):
        self.x.set_atoms(window, name, atom_names)

    def send_delete_window(self, window):
        self.x.send_delete_window(window)

    def request_close(self, window):
        """A close request as a user's click on the close button sends it:
        through the manager, or straight to the window where there is none."""
        if self.wm == "none":
            self.send_delete_window(window)
        else:
            self.run(["wmctrl", "-i", "-c", hex(window)])

    def request_maximise(self, window):
        self.run(["wmctrl", "-i", "-r", hex(window), "-b", "add,maximized_vert,maximized_horz"])

    def activate(self, window):
        if self.wm == "none":
            # Nobody to ask for activation: the focus is set directly.
            self.run(["xdotool", "windowfocus", "--sync", str(window)])
        else:
            self.run(["xdotool", "windowactivate", "--sync", str(window)])

    def key(self, *keys):
        self.run(["xdotool", "key", "--clearmodifiers", *keys])

    def key_down(self, key):
        self.run(["xdotool", "keydown", key])

    def key_up(self, key):
        self.run(["xdotool", "keyup", key])

    def shot(self, x=0, y=0, width=None, height=None):
        """One screenshot of a screen rectangle (the whole screen by default)
        through the session's connection."""
        return self.x.shot(x, y, width or self.screen[0], height or self.screen[1])

    def set_screen_saver(self, timeout_seconds):
        self.x.set_screen_saver(timeout_seconds)

    def screen_saver_state(self):
        return self.x.screen_saver_state()
