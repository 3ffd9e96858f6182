"""CPU of the running program on native Wayland, under a headless sway
(pixman renderer), windowed and in full screen (not a test; prints numbers).

  measure_wayland.py --scene BIN --assets DIR [--rounds 3] [--seconds 6]

Each round starts the program, lets it settle, and takes the CPU time of the
program and of sway over the same seconds; full screen is switched on with
Alt+Enter typed through a virtual keyboard. Prints the medians in % of a core,
to set beside measure_cpu.py's figures under Xvfb.
"""

import argparse
import os
import statistics
import time

from arguments import parse_args
from measure_display import cpu_percent
from waiting import exit_code, wait_until
from wayland_session import ALT_ENTER, ESCAPE, Sway


def one_run(sway, exe, full_screen, seconds):
    proc = sway.start([exe], cwd=os.path.dirname(exe))
    wait_until(lambda: sway.views_of(proc.pid), 5, message="no window under sway")
    if full_screen:
        sway.run(ALT_ENTER)
    time.sleep(1.5)
    program, compositor = cpu_percent([proc.pid, sway.procs[0].pid], seconds)
    sway.run(ESCAPE)
    exit_code(proc, 10)
    return program, compositor


def main():
    args = parse_args()
    extra = argparse.ArgumentParser()
    extra.add_argument("--rounds", type=int, default=3)
    extra.add_argument("--seconds", type=float, default=6.0)
    more = extra.parse_args()
    with Sway() as sway:
        if sway.failure:
            raise SystemExit(sway.failure)
        exe = sway.scene_folder("scene-run", "scene", args.scene, args.assets)
        for mode in ("windowed", "full screen"):
            runs = [one_run(sway, exe, mode == "full screen", more.seconds) for _ in range(more.rounds)]
            print(f"{mode:12}: program {statistics.median(r[0] for r in runs):5.2f}% of a core, "
                  f"sway {statistics.median(r[1] for r in runs):5.2f}%  (runs: "
                  + ", ".join(f"{r[0]:.2f}" for r in runs) + ")")


if __name__ == "__main__":
    main()
