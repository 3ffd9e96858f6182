"""Without a reachable display the program says so on one line of stderr and
exits with 1, whatever SDL would fall back to."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from arguments import parse_args
from processes import kill_all
from waiting import wait_until

ARGS = parse_args()
MESSAGE = re.compile(r"scene: cannot open the 800x600 display: \S[^\n]*\n")


class NoDisplayTest(unittest.TestCase):
    def run_without_display(self, **variables):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR")}
        env.update(variables)
        with tempfile.TemporaryDirectory() as folder:
            # A program that waited for a display would run into the timeout.
            result = subprocess.run([ARGS.scene], cwd=folder, env=env, capture_output=True,
                                    text=True, timeout=30)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, "^" + MESSAGE.pattern + "$")
        self.assertEqual(result.stdout, "")
        return result.stderr

    def test_cases(self):
        cases = {
            "no DISPLAY or WAYLAND_DISPLAY": {},
            "an X display nobody serves": {"DISPLAY": ":4242"},
            "SDL asked for its offscreen driver": {"DISPLAY": ":4242", "SDL_VIDEODRIVER": "offscreen"},
            "SDL asked for its dummy driver": {"DISPLAY": ":4242", "SDL_VIDEODRIVER": "dummy"},
            "Wayland without XDG_RUNTIME_DIR": {"WAYLAND_DISPLAY": "wayland-4242"},
            "a Wayland socket that does not exist": {"WAYLAND_DISPLAY": "wayland-4242",
                                                     "XDG_RUNTIME_DIR": tempfile.gettempdir()},
        }
        for name, variables in cases.items():
            with self.subTest(name):
                print(f"{name}: {self.run_without_display(**variables).strip()}")

    def test_wayland_compositor_without_a_seat(self):
        # A headless weston offers no seat: no keyboard could ever reach the
        # window (and SDL's Wayland driver would crash starting up there).
        if shutil.which("weston") is None:
            self.skipTest("weston is not installed")
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env["XDG_RUNTIME_DIR"] = runtime
            weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--use-pixman",
                                       "--socket=wayland-seatless", "--idle-time=0"], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                def socket_made():
                    self.assertIsNone(weston.poll(), "weston ended")
                    return os.path.exists(os.path.join(runtime, "wayland-seatless"))
                wait_until(socket_made, 10, message="weston made no socket")
                message = self.run_without_display(WAYLAND_DISPLAY="wayland-seatless", XDG_RUNTIME_DIR=runtime)
                self.assertIn("no seat", message)
            finally:
                kill_all([weston])


if __name__ == "__main__":
    unittest.main(verbosity=2)
