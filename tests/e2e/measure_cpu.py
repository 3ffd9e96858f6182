"""CPU of the running program beside another build, or at a desktop scale of
2 beside 1, in one X session (not a test; prints numbers).

  measure_cpu.py --scene BIN --assets DIR --baseline OTHER_BIN [--rounds 5] [--seconds 6]
  measure_cpu.py --scene BIN --assets DIR --scales [--rounds 5] [--seconds 6]

Each round runs both builds (or the one build with Xft.dpi 192 and 96 in the
resource database, on a screen of 2560x2048 where the window fits at twice
its size), windowed and in full screen (Alt+Enter), one after the other in
an order that alternates from round to round, and takes the CPU time of the
program and of the X server over the same seconds (the scheduler's exact
count where the kernel shows it). It prints the median of each, every run as
program/X server, and the ratio of the first to the second.
"""

import os
import statistics
import time

from arguments import program_parser
from measure_display import cpu_percent
from waiting import exit_code
from xsession import SCREEN_H, SCREEN_W, XSession


def one_run(session, binary, dpi, assets, full_screen, seconds, xvfb_pid):
    if dpi:
        # Read by the program at its start.
        session.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                     f"Xft.dpi:\t{dpi}\n"])
    proc = session.start([binary], cwd=session.scene_dir(assets))
    window = session.find_window(proc.pid)
    session.activate(window)
    if full_screen:
        session.key("alt+Return")
    time.sleep(1.5)
    program, server = cpu_percent([proc.pid, xvfb_pid], seconds)
    session.activate(window)
    session.key("Escape")
    exit_code(proc, 10)
    return program, server


def main():
    parser = program_parser()
    against = parser.add_mutually_exclusive_group(required=True)
    against.add_argument("--baseline", type=os.path.abspath)
    against.add_argument("--scales", action="store_true")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=6.0)
    args = parser.parse_args()
    # name: (binary, Xft.dpi or None)
    if args.scales:
        builds = {"scale 2": (args.scene, 192), "scale 1": (args.scene, 96)}
        screen = (2560, 2048)
    else:
        builds = {"this build": (args.scene, None), "baseline": (args.baseline, None)}
        screen = (SCREEN_W, SCREEN_H)
    samples = {}
    with XSession(screen=screen) as session:
        xvfb_pid = session.procs[0].pid
        for round_number in range(args.rounds):
            order = list(builds.items())
            if round_number % 2:
                order.reverse()
            for mode in ("windowed", "full screen"):
                for name, (binary, dpi) in order:
                    got = one_run(session, binary, dpi, args.assets, mode == "full screen", args.seconds, xvfb_pid)
                    samples.setdefault((name, mode), []).append(got)
    first, second = builds
    for mode in ("windowed", "full screen"):
        medians = {}
        for name in builds:
            runs = samples[(name, mode)]
            medians[name] = (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs))
            print(f"{mode:12} {name:10}: program {medians[name][0]:5.2f}% of a core, "
                  f"X server {medians[name][1]:5.2f}%  (runs: " +
                  ", ".join(f"{r[0]:.2f}/{r[1]:.2f}" for r in runs) + ")")
        ours, theirs = medians[first], medians[second]
        print(f"{mode:12} ratio     : program {ours[0] / theirs[0]:.2f}, X server {ours[1] / theirs[1]:.2f}")


if __name__ == "__main__":
    main()
