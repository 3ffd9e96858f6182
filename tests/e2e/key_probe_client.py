"""The key probe (the real display thread and window backend, no scene)
seen from a test: it prints "ready" once its window is open, then a line per
thing its key path gives: "key B..." for what read_key gave (its bytes),
"space 0|1" and "ctrl 0|1" for key_down's changes. The Linux build and
the Windows build under Wine print the same.

Each check types its keys, then the marker key ` (code 96, in no case), and
reads what came before the marker."""

import queue
import threading
import time

from waiting import wait_until

MARKER = "grave"
MARKER_LINE = "key 96"


def keys_of(lines):
    """The read_key entries among the probe's lines, each as its bytes."""
    return [[int(b) for b in line.split()[1:]] for line in lines if line.startswith("key ")]


class KeyProbe:
    def __init__(self, session, argv, env=None, ready_timeout=10):
        self.session = session
        self.proc = session.start(argv, env=env)
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(l.decode().strip()) for l in self.proc.stdout],
                         daemon=True).start()
        if self.lines.get(timeout=ready_timeout) != "ready":
            raise RuntimeError("the probe did not open its window")
        self.window = None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()

    def type_marker(self):
        self.session.run(["xdotool", "key", MARKER])

    def read_until_marker(self, timeout=5.0):
        """Types the marker; the probe's lines up to the marker key's."""
        self.type_marker()
        return self.read_until(MARKER_LINE, [], timeout, message="the marker key never arrived")[:-1]

    def read_until(self, wanted, seen, timeout, message=None):
        """seen, with the probe's lines appended until `wanted` is among them."""
        def take():
            try:
                seen.append(self.lines.get(timeout=0.05))
            except queue.Empty:
                pass
            return wanted in seen
        wait_until(take, timeout, interval=0, message=lambda _: f"{message or f'no {wanted!r}'}; read {seen}")
        return seen

    def drain(self, seen):
        """seen, with every line the probe has printed so far appended."""
        while not self.lines.empty():
            seen.append(self.lines.get())
        return seen

    def left_over(self):
        """What comes before a marker typed now: nothing, when the last
        check's keys have all been read, but a Ctrl combination's release,
        which can reach key_down after its marker."""
        return [line for line in self.read_until_marker() if not line.startswith("ctrl ")]

    def wait_until_keys_arrive(self, tries, activate):
        """Keys typed while the window is still being made active can be
        lost (under Wine): activates and types the marker until one comes
        through, then drops what a marker typed twice left."""
        for _ in range(tries):
            activate()
            self.type_marker()
            try:
                while self.lines.get(timeout=1.0) != MARKER_LINE:
                    pass
            except queue.Empty:
                continue
            time.sleep(0.5)  # a marker typed twice comes through twice
            self.drain([])
            return
        raise RuntimeError("no key reached the probe")


LEFT_CTRL_KEYCODE, RIGHT_CTRL_KEYCODE = "37", "105"  # Xvfb's evdev keycodes


def check_left_ctrl_held_while_right_ctrl_tapped(test, session, probe, timeout):
    """Both are entry 29: the right one's release must not end the left
    one's hold. By keycode: xdotool's release of a Ctrl keysym lets go of
    every Ctrl."""
    session.run(["xdotool", "keydown", LEFT_CTRL_KEYCODE])
    seen = probe.read_until("ctrl 1", [], timeout)
    session.run(["xdotool", "keydown", RIGHT_CTRL_KEYCODE, "keyup", RIGHT_CTRL_KEYCODE])
    time.sleep(0.3)
    probe.drain(seen)
    test.assertNotIn("ctrl 0", seen, "the right Ctrl's release ended the left one's hold")
    session.run(["xdotool", "keyup", LEFT_CTRL_KEYCODE])
    seen = probe.read_until("ctrl 0", seen, timeout)
    got = seen + probe.read_until_marker()
    test.assertEqual([line for line in got if line.startswith("ctrl ")], ["ctrl 1", "ctrl 0"])
