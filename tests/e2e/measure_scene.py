"""Figures of the real scene under Xvfb (not a test; prints numbers).

  measure_scene.py --scene BIN --assets DIR period [--frames 700]
  measure_scene.py --scene BIN --assets DIR shot [--runs 30]

period: the frame period of the unchanged program, traced from outside. Each
        frame ends in one 18 ms sleep on the scene's own thread; strace records
        the absolute deadline of every such sleep, which the program computes
        from the monotonic clock as it starts sleeping, so successive deadlines
        are exactly the times from one frame's sleep to the next. Prints the
        shortest, median, 99th percentile and longest period.
shot:   from the space bar going down (an XTEST key event, flushed) to the first
        screenshot of the window that shows the whole shot's disc, over several
        runs; screenshots are taken back to back, about 1 ms apart.
"""

import re
import statistics
import subprocess
import time

from arguments import program_parser
from pictures import find_disc
from waiting import exit_code
from x_connection import XConnection
from xsession import XSession

SLEEP = re.compile(r"^(\d+)\s+clock_nanosleep\(CLOCK_MONOTONIC, TIMER_ABSTIME, "
                   r"\{tv_sec=(\d+), tv_nsec=(\d+)\}")
SPACE_KEYSYM = 0x20
# Where the shot's disc shows first: around its start, left of the good ship's wobble's reach.
SHOT_START = (248, 263, 292, 307)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def launch(session, argv, assets):
    folder = session.scene_dir(assets)
    proc = session.start(argv, cwd=folder)
    return proc


def measure_period(session, args):
    trace = f"{session.tmp}/sleeps.trace"
    proc = launch(session, ["strace", "-f", "-qq", "--seccomp-bpf", "-e", "trace=clock_nanosleep",
                            "-e", "signal=none", "-o", trace, args.scene], args.assets)
    time.sleep(0.5)
    # strace's child is the program; its main thread's id is its pid.
    pid_out = subprocess.run(["pgrep", "-P", str(proc.pid)], capture_output=True, text=True)
    scene_pid = int(pid_out.stdout.split()[0])
    window = session.find_window(scene_pid)
    time.sleep(args.frames * 0.0185 + 1.0)
    session.activate(window)
    session.key("Escape")
    code = exit_code(proc, 5)

    deadlines = []
    with open(trace) as f:
        for line in f:
            m = SLEEP.match(line)
            if m and int(m.group(1)) == scene_pid:
                deadlines.append(int(m.group(2)) * 1_000_000_000 + int(m.group(3)))
    periods = [(b - a) / 1e6 for a, b in zip(deadlines, deadlines[1:])]
    if not periods:
        raise SystemExit("no sleeps of the scene's thread were traced")
    print(f"frame period over {len(periods)} frames (exit code {code}):")
    print(f"  shortest {min(periods):.3f} ms, median {statistics.median(periods):.3f} ms, "
          f"99th percentile {percentile(periods, 99):.3f} ms, longest {max(periods):.3f} ms")
    print(f"  frames below 18 ms: {sum(1 for p in periods if p < 18.0)}")


class ShotArea:
    """The client area's pixels around the shot's start, in one screenshot."""

    def __init__(self, session, ox, oy):
        left, top, right, bottom = SHOT_START
        self.ox, self.oy = ox, oy
        self.shot = session.shot(ox + left - 8, oy + top - 8, right - left + 16, bottom - top + 16)

    def pixel(self, c, r):
        return self.shot.pixel(self.ox + c, self.oy + r)


def disc_shown(session, ox, oy):
    """Whether a whole radius-8 black disc shows where the shot starts."""
    return find_disc(ShotArea(session, ox, oy), SHOT_START) is not None


def measure_shot(session, args):
    keys = XConnection(session.display)
    latencies = []
    for _ in range(args.runs):
        proc = launch(session, [args.scene], args.assets)
        window = session.find_window(proc.pid)
        session.activate(window)
        ox, oy, _, _ = session.geometry(window)
        time.sleep(0.4)
        keys.fake_key(SPACE_KEYSYM, True)
        pressed = time.monotonic()
        seen = None
        while time.monotonic() - pressed < 0.5:
            if disc_shown(session, ox, oy):
                seen = time.monotonic()
                break
        keys.fake_key(SPACE_KEYSYM, False)
        session.key("Escape")
        exit_code(proc, 3)
        if proc.poll() is None:
            proc.kill()
        if seen is None:
            print("  run without a disc seen within 0.5 s")
            continue
        latencies.append((seen - pressed) * 1000)
    keys.close()
    print(f"space bar down to the first screenshot showing the shot, {len(latencies)} runs:")
    print(f"  shortest {min(latencies):.1f} ms, median {statistics.median(latencies):.1f} ms, "
          f"90th percentile {percentile(latencies, 90):.1f} ms, longest {max(latencies):.1f} ms")


def main():
    parser = program_parser()
    sub = parser.add_subparsers(dest="what", required=True)
    period = sub.add_parser("period")
    period.add_argument("--frames", type=int, default=700)
    shot = sub.add_parser("shot")
    shot.add_argument("--runs", type=int, default=30)
    args = parser.parse_args()
    with XSession() as session:
        if args.what == "period":
            measure_period(session, args)
        else:
            measure_shot(session, args)


if __name__ == "__main__":
    main()
