"""The scene's window under each X11 window manager of a table (and none):
title and size, the frame centred on the work area, the window's controls,
the 800x600 picture unscaled and centred in whatever drawing area the manager
gives, Alt+Enter to full screen and back (the caption bar asked for again),
the window's own full screen kept when maximised under a manager without a
full-screen state, the maximise button as full screen, close requests
ignored and ESC ending with 0. One program per manager runs
through the checks in order, each a subTest; a check a manager cannot do is
skipped with the reason. Beside them: full screen by hand and back once the
manager that framed the window has exited, and a window i3 leaves unmapped
on a hidden workspace."""

import os
import shutil
import stat
import subprocess
import time
import unittest
from unittest import mock

import window_managers

from arguments import parse_args
from pictures import CLIENT_H, CLIENT_W, Scenery, picture_scroll
from waiting import assert_exit, assert_keeps_running, wait_until
from window_checks import (BAR, check_letterboxed, DECOR_MAXIMIZE, DECOR_MENU, DECOR_MINIMIZE, DECOR_RESIZEH, DECOR_TITLE, FUNC_CLOSE,
                           FUNC_MAXIMIZE, FUNC_MINIMIZE, FUNC_MOVE, FUNC_RESIZE, MWM_DECORATIONS, MWM_FUNCTIONS,
                           check_escape_ends_with_0, check_title)
from xsession import SCREEN_H, SCREEN_W, XSession, root_colour

ARGS = parse_args()

# name: the manager for XSession; maximise: why the manager cannot maximise
# (None: it can); tiles: it may give the window a size of its own.
# maximise_needs_resize: the manager offers maximise only to a window it may
# resize, whatever its Motif hints say. Given only where they hold:
# resizes_by_size_hints: why the manager offers resizing all the same (a
# fault the window shows there); fakes_no_full_screen: why the manager cannot
# stand in for one without a full-screen state.
# GNOME's and KDE's managers go by the size hints, not the Motif hints: the
# window's, with 800x600 as the minimum and no maximum (left open for the
# maximise button), make it resizable to them.
SIZE_HINTS_RESIZE = ("{} offers resizing: it takes the open maximum size over the Motif hints,"
                     " and a border drag grows the window until the button is released")
DESKTOPS = [
    dict(name="openbox", maximise=None, tiles=False, maximise_needs_resize=True),
    dict(name="none", maximise="no window manager: nothing maximises a window", tiles=False,
         maximise_needs_resize=False),
    dict(name="i3", maximise="i3 has no maximised state (tiling)", tiles=True, maximise_needs_resize=False),
    dict(name="xfwm4", maximise=None, tiles=False, maximise_needs_resize=False),
    dict(name="fluxbox", maximise=None, tiles=False, maximise_needs_resize=False),
    dict(name="mutter", maximise=None, tiles=False, maximise_needs_resize=False,
         resizes_by_size_hints=SIZE_HINTS_RESIZE.format("mutter"),
         fakes_no_full_screen="mutter makes a borderless window covering the screen full screen"
                              " itself, whatever _NET_SUPPORTED says, and keeps it so"),
    dict(name="kwin_x11", maximise=None, tiles=False, maximise_needs_resize=False,
         resizes_by_size_hints=SIZE_HINTS_RESIZE.format("KWin")),
]

EXE_NAME = "desk.check.bin"
TITLE = "desk.check"
TIMEOUT = 5.0
MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}

BACKGROUND = Scenery(ARGS.assets).background


def wait_for(what, get, accept, steady=None):
    """What get() gives once accept() takes it, and has taken it for `steady`
    seconds: a manager may undo a change and the window redo it."""
    return wait_until(get, TIMEOUT, steady_for=steady, accept=accept, message=what)


class DesktopTest(unittest.TestCase):
    def start_scene(self, session):
        exe = os.path.join(session.tmp, EXE_NAME)
        shutil.copy(ARGS.scene, exe)
        os.chmod(exe, os.stat(exe).st_mode | stat.S_IXUSR)
        return session.start([exe], cwd=session.scene_dir(ARGS.assets))

    def run_desktop(self, desktop, checks=None):
        # The session kills the program with everything else it started.
        with XSession(desktop["name"]) as session:
            self.session = session
            proc = self.start_scene(session)
            window = session.find_window(proc.pid)
            # The window's place settles once the manager has framed it.
            time.sleep(0.5)
            (checks or self.checks)(desktop, proc, window)

    # -- the checks, in order ------------------------------------------------
    def checks(self, desktop, proc, window):
        s = self.session
        tiles = desktop["tiles"]
        windowed = s.geometry(window)
        # What the window asks of the manager at the start, asked again each time it is back from full screen.
        self.hints = s.cardinals(window, "_MOTIF_WM_HINTS")[:3]
        forced = tiles and windowed[2:] != (CLIENT_W, CLIENT_H)
        forced_reason = f"{desktop['name']} tiles the window at {windowed[2]}x{windowed[3]}"

        with self.subTest("title and size"):
            check_title(self, s, window, TITLE)
            if forced:
                self.skipTest(forced_reason)
            self.assertEqual(windowed[2:], (CLIENT_W, CLIENT_H))

        with self.subTest("frame centred on the work area"):
            if forced:
                self.skipTest(forced_reason)
            self.assert_centred(window)

        with self.subTest("caption bar with menu, minimise and maximise, no resizing"):
            hints = s.cardinals(window, "_MOTIF_WM_HINTS")
            self.assertGreaterEqual(len(hints), 3, "no _MOTIF_WM_HINTS")
            flags, functions, decorations = hints[:3]
            self.assertEqual(flags & (MWM_FUNCTIONS | MWM_DECORATIONS),
                             MWM_FUNCTIONS | MWM_DECORATIONS)
            # Resizing is in only for a manager that offers maximise to no
            # window it may not resize (openbox); the window undoes any resize.
            allowed_functions = FUNC_MOVE | FUNC_MINIMIZE | FUNC_MAXIMIZE | FUNC_CLOSE
            if desktop["maximise_needs_resize"]:
                allowed_functions |= FUNC_RESIZE
            self.assertEqual(functions, allowed_functions, f"functions {functions:#x}")
            wanted = DECOR_TITLE | DECOR_MENU | DECOR_MINIMIZE | DECOR_MAXIMIZE
            self.assertEqual(decorations & (wanted | DECOR_RESIZEH), wanted,
                             f"decorations {decorations:#x}")

        allowed = s.atoms(window, "_NET_WM_ALLOWED_ACTIONS")
        no_actions = (f"{desktop['name']} publishes no _NET_WM_ALLOWED_ACTIONS"
                      if desktop["name"] != "none" else "no window manager to offer actions")
        with self.subTest("the manager offers move, minimise, maximise and close"):
            if not allowed:
                self.skipTest(no_actions)
            for action in ("MOVE", "MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "CLOSE"):
                self.assertIn("_NET_WM_ACTION_" + action, allowed)

        with self.subTest("no sizing border: the manager offers no resizing, a resize is undone"):
            if allowed and not desktop["maximise_needs_resize"] and not desktop.get("resizes_by_size_hints"):
                self.assertNotIn("_NET_WM_ACTION_RESIZE", allowed)
            if forced:
                self.skipTest(forced_reason)
            s.run(["xdotool", "windowsize", str(window), "900", "700"])
            wait_for("a resize undone", lambda: s.geometry(window)[2:],
                     lambda size: size == (CLIENT_W, CLIENT_H), steady=0.5)

        with self.subTest("800x600 picture unscaled and centred in the drawing area"):
            self.assert_picture_centred(window)

        with self.subTest("Alt+Enter to full screen and back"):
            s.activate(window)
            s.key("alt+Return")
            self.assert_full_screen(window, desktop)
            s.key("alt+Return")
            self.assert_windowed_again(window, windowed, forced)

        with self.subTest("a manager without full screen: the window's own full screen stays when maximised"):
            reason = desktop["maximise"] or desktop.get("fakes_no_full_screen")
            if reason:
                self.skipTest(reason)
            # Under a manager that offers no full-screen state the window
            # covers the screen itself; a maximise request there (which SDL
            # reports while no full-screen state hides it) is no request to switch.
            supported = s.atoms(None, "_NET_SUPPORTED")
            s.set_atoms(None, "_NET_SUPPORTED", sorted(supported - {"_NET_WM_STATE_FULLSCREEN"}))
            try:
                s.activate(window)
                s.key("alt+Return")
                wait_for("the window covering the screen", lambda: s.geometry(window)[2:],
                         lambda size: size == (SCREEN_W, SCREEN_H))
                s.request_maximise(window)
                wait_for("the manager's maximised state", lambda: s.atoms(window, "_NET_WM_STATE"),
                         lambda state: MAXIMISED <= state)
                wait_for("still covering the screen once maximised", lambda: s.geometry(window)[2:],
                         lambda size: size == (SCREEN_W, SCREEN_H), steady=1.0)
                s.key("alt+Return")
                self.assert_windowed_again(window, windowed, forced)
            finally:
                s.set_atoms(None, "_NET_SUPPORTED", sorted(supported))

        with self.subTest("maximise is full screen, Alt+Enter back to the window"):
            if desktop["maximise"]:
                self.skipTest(desktop["maximise"])
            s.request_maximise(window)
            self.assert_full_screen(window, desktop)
            s.activate(window)
            s.key("alt+Return")
            self.assert_windowed_again(window, windowed, forced)
            state = s.atoms(window, "_NET_WM_STATE")
            self.assertFalse(MAXIMISED & state,
                             f"still maximised: {state}")

        with self.subTest("close request leaves it running"):
            s.request_close(window)
            assert_keeps_running(proc, 1.0, "the close request")
            self.assertIn(window, s.windows_of(proc.pid))

        with self.subTest("ESC exits 0"):
            check_escape_ends_with_0(s, proc, window, TIMEOUT)

    def checks_after_the_manager(self, desktop, proc, window):
        """The manager exits while the window is up, leaving its last frame
        extents on the window and no frame around it: full screen is then
        made by hand and must cover the screen exactly, and the window comes
        back centred as the undecorated 800x600 it now is."""
        s = self.session
        manager = next(p for p in s.procs if os.path.basename(str(p.args[0])) == desktop["name"])
        manager.kill()
        manager.wait()
        time.sleep(0.3)  # the server puts the window back on the root
        s.run(["xdotool", "windowfocus", "--sync", str(window)])
        s.key("alt+Return")
        wait_for("full screen by hand", lambda: s.geometry(window),
                 lambda g: g == (0, 0, SCREEN_W, SCREEN_H), steady=0.3)
        check_letterboxed(s)
        s.key("alt+Return")
        area_x, area_y, area_w, area_h = s.work_area()
        centred = (area_x + (area_w - CLIENT_W) // 2, area_y + (area_h - CLIENT_H) // 2, CLIENT_W, CLIENT_H)
        wait_for("the 800x600 window centred, without a frame", lambda: s.geometry(window),
                 lambda g: g == centred, steady=0.3)
        self.assert_picture_centred(window)
        s.key("Escape")
        assert_exit(proc, 0, TIMEOUT)

    def test_manager_gone(self):
        """Full screen by hand and back once the manager that framed the window has exited."""
        for desktop in DESKTOPS:
            if desktop["name"] in ("openbox", "xfwm4", "fluxbox", "mutter", "kwin_x11"):
                with self.subTest(desktop["name"]):
                    self.run_desktop(desktop, self.checks_after_the_manager)

    def test_window_on_a_hidden_workspace(self):
        """i3 puts the window on a workspace nobody looks at and leaves it
        unmapped: the program reads its events meanwhile (ESC sent to the
        window itself ends it with 0), and once that workspace is shown the
        window shows the picture and takes keys."""
        rule = 'assign [title="^desk\\.check$"] 9\n'
        with mock.patch.object(window_managers, "I3_CONFIG", window_managers.I3_CONFIG + rule), \
                XSession("i3") as s:
            self.session = s
            i3 = s.env(I3SOCK=os.path.join(s.tmp, "i3-ipc.sock"))

            def i3_msg(*argv):
                return subprocess.run(["i3-msg", *argv], env=i3, capture_output=True, text=True,
                                      timeout=10).stdout

            for step in ("keys while unmapped", "the picture and keys once shown"):
                with self.subTest(step):
                    proc = self.start_scene(s)
                    try:
                        self.hidden_workspace_step(step, proc, i3_msg)
                    finally:
                        if proc.poll() is None:
                            proc.kill()
                            proc.wait()

    def hidden_workspace_step(self, step, proc, i3_msg):
        s = self.session
        window = wait_for("a window of the program", lambda: s.run(
            ["xdotool", "search", "--pid", str(proc.pid)], check=False).split(), bool)[-1]
        wait_for("the window on i3's workspace 9", lambda: i3_msg("-t", "get_tree"),
                 lambda tree: f'"window":{window},' in tree)
        self.assertIn("IsUnMapped", s.run(["xwininfo", "-id", window]))
        if step == "keys while unmapped":
            s.run(["xdotool", "key", "--window", window, "Escape"])
        else:
            i3_msg("workspace", "9")
            self.assert_picture_centred(int(window))
            s.activate(int(window))
            s.key("Escape")
        assert_exit(proc, 0, TIMEOUT)

    # -- what the checks look at ---------------------------------------------
    def assert_centred(self, window):
        """The frame centred on the work area within 1 px (the window may
        move there a moment after the manager has framed it)."""
        wait_for("frame centred on the work area within 1 px", lambda: self.session.placement(window),
                 lambda got: max(abs(got["off"][0]), abs(got["off"][1])) <= 1)

    def assert_picture_centred(self, window):
        def look():
            # Read each time: the window may still be on its way to its place.
            x, y, width, height = self.session.geometry(window)
            self.assertGreaterEqual((width, height), (CLIENT_W, CLIENT_H))
            # Half the spare room on each side, either way when it is odd.
            lefts = sorted({x + (width - CLIENT_W) // 2, x + (width - CLIENT_W + 1) // 2})
            tops = sorted({y + (height - CLIENT_H) // 2, y + (height - CLIENT_H + 1) // 2})
            shot = self.session.shot(x, y, width, height)
            found = [(l, t) for l in lefts for t in tops if picture_scroll(shot.pixel, l, t, BACKGROUND) is not None]
            return (x, y, width, height), shot, found

        def not_found(got):
            (x, y, width, height), shot, _ = got
            middle = shot.pixel(x + width // 2, y + height - 20)
            at_corner = picture_scroll(shot.pixel, x, y, BACKGROUND) is not None
            return (f"no unscaled background in the free rows of a picture centred in"
                    f" the {width}x{height} drawing area at ({x}, {y}); pixel near the"
                    f" bottom middle {middle:06x}; the picture is"
                    f"{'' if at_corner else ' not'} at the area's top-left corner")

        (x, y, width, height), shot, found = wait_until(look, TIMEOUT, accept=lambda got: got[2],
                                                        message=not_found)
        left, top = found[0]
        around = set()
        if left - x > 1:
            around |= shot.colours(x, y, left - x - 1, height, step=5)
        if x + width - (left + CLIENT_W) > 1:
            around |= shot.colours(left + CLIENT_W + 1, y, x + width - left - CLIENT_W - 1, height, step=5)
        if top - y > 1:
            around |= shot.colours(x, y, width, top - y - 1, step=5)
        if y + height - (top + CLIENT_H) > 1:
            around |= shot.colours(x, top + CLIENT_H + 1, width, y + height - top - CLIENT_H - 1, step=5)
        self.assertLessEqual(around, {0}, f"colours around the picture: {sorted(around)[:5]}")

    def assert_full_screen(self, window, desktop):
        s = self.session
        wait_for("full-screen geometry", lambda: s.geometry(window),
                 lambda g: g == (0, 0, SCREEN_W, SCREEN_H))
        if desktop["name"] != "none":
            self.assertIn("_NET_WM_STATE_FULLSCREEN", s.atoms(window, "_NET_WM_STATE"))

        def bars_and_picture():
            shot = s.shot()
            bars = (shot.colours(0, 0, SCREEN_W, BAR, step=5)
                    | shot.colours(0, SCREEN_H - BAR, SCREEN_W, BAR, step=5))
            # Picture rows 0-99 and 400-599 hold only the background, which
            # is nearly without black; scaled, they start 32 lines down.
            rows = list(range(BAR + 2, BAR + 150, 9)) + list(range(BAR + 650, SCREEN_H - BAR - 2, 9))
            samples = [shot.pixel(c, r) for r in rows for c in range(0, SCREEN_W, 11)]
            black = sum(1 for p in samples if p == 0) / len(samples)
            root = root_colour() in shot.colours(0, 0, SCREEN_W, SCREEN_H, step=16)
            return (sorted(bars)[:3], round(black, 3), root)

        wait_for("bars, picture share of black, root visible", bars_and_picture,
                 lambda got: got[0] == [0] and got[1] < 0.01 and not got[2])

    def assert_windowed_again(self, window, windowed, forced):
        s = self.session
        if forced:
            wait_for("geometry back in the tile", lambda: s.geometry(window),
                     lambda g: g == windowed)
        else:
            wait_for("800x600 window again", lambda: s.geometry(window),
                     lambda g: g[2:] == (CLIENT_W, CLIENT_H))
            self.assert_centred(window)
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", s.atoms(window, "_NET_WM_STATE"))
        # The caption bar and controls asked for again, as at the start (also
        # with no manager: one started later reads them).
        self.assertEqual(s.cardinals(window, "_MOTIF_WM_HINTS")[:3], self.hints)
        self.assert_picture_centred(window)


def _add_desktop_tests():
    for desktop in DESKTOPS:
        def test(self, desktop=desktop):
            self.run_desktop(desktop)
        test.__doc__ = f"the checks under {desktop['name']}"
        setattr(DesktopTest, f"test_{desktop['name']}", test)


_add_desktop_tests()

if __name__ == "__main__":
    unittest.main(verbosity=2)
