#!/usr/bin/python3
"""What the priority channels cost the scan: the plan's frequencies per second
with none, one and five priority channels, side by side. Prints figures;
checks nothing.

  bench/priority.py [BUILD_DIR] [SECONDS] [RUNS]      (defaults: build, 30, 3)

Each run starts three korvels at once as a user runs them (script(1) on a
25 x 80 terminal, each on its own ft736r-sim with nothing on the air and a
frame log, 60 frequencies at a 100 ms dwell, the priority_every default of
2 s): one without the priority setting, one with a file of one channel, one
with five (all off the plan and quiet, so every look is the whole look's
cost and no hold). Over the same SECONDS, from the third second on, it takes
from each frame log the set-frequency frames of the plan's frequencies (the
scan's frequencies per second: their count less one over the time from the
first to the last) and of the priority channels (the looks).
Then the ratios one/none and five/none, min / median / max over the RUNS.
"""
import os
import shutil
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
from bench_support import procs, quiet_korvel, spread, stop_all  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
work = tempfile.mkdtemp(prefix="korvel-priority-")

PLAN = [f"{144 + 0.025 * i:.3f}" for i in range(60)]
CHANNELS = ["146.520", "433.500", "145.500", "50.110", "1296.200"]
SETUPS = {"none": [], "one": CHANNELS[:1], "five": CHANNELS}


def on_terminal(folder, channels):
    """korvel on its own simulator's line in a 25 x 80 terminal; its pid."""
    os.makedirs(folder)
    env = {k: v for k, v in os.environ.items() if not k.startswith("KORVEL_")}
    env.update(XDG_CONFIG_HOME=folder)  # no configuration file of the user's
    if channels:
        with open(f"{folder}/priority.txt", "w") as f:
            f.write("".join(f"{mhz}\n" for mhz in channels))
        env["KORVEL_PRIORITY"] = f"{folder}/priority.txt"
    pid = quiet_korvel(build, folder, env, sim_log="frames.log")
    if pid is None:
        sys.exit(f"korvel did not start in {folder}")
    return pid


def rates(log, start_s, end_s):
    """The plan's tunes and the channels' tunes per second in the frame log
    between two of its times: from the first plan tune to the last."""
    plan = []
    looks = 0
    for line in open(log):
        if "set-frequency" not in line:
            continue
        fields = line.split()
        t = float(fields[0])
        if start_s <= t < end_s:
            mhz = f"{float(fields[2]):.3f}"
            looks += mhz in CHANNELS
            if mhz in PLAN:
                plan.append(t)
    span = plan[-1] - plan[0]
    return (len(plan) - 1) / span, looks / span


def one_run(n):
    pids = {name: on_terminal(f"{work}/{n}-{name}", ch) for name, ch in SETUPS.items()}
    # Each log's own clock starts with its simulator; the window is the same span of each.
    time.sleep(3 + seconds + 1)
    for p in pids.values():
        os.kill(p, signal.SIGTERM)
    for p in procs:
        p.wait(timeout=20)
    del procs[:]
    rate = {}
    for name in SETUPS:
        rate[name] = rates(f"{work}/{n}-{name}/frames.log", 3, 3 + seconds)
    print(f"run {n + 1}: frequencies/s none {rate['none'][0]:.3f}, one {rate['one'][0]:.3f} "
          f"({rate['one'][0] / rate['none'][0]:.4f}x, {rate['one'][1]:.2f} channel tunes/s), "
          f"five {rate['five'][0]:.3f} ({rate['five'][0] / rate['none'][0]:.4f}x, "
          f"{rate['five'][1]:.2f} channel tunes/s)", flush=True)
    return rate


def main():
    if not shutil.which("script"):
        sys.exit("script is not installed (scripts/packages.sh)")
    print(f"{runs} runs of {seconds} s, three korvels at once, load {os.getloadavg()[0]:.1f} "
          "at the start")
    try:
        results = [one_run(n) for n in range(runs)]
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)
    print(f"min / median / max over {runs} runs, load {os.getloadavg()[0]:.1f} at the end:")
    for name in SETUPS:
        print(f"  frequencies/s, {name:4} priority:  " +
              spread([r[name][0] for r in results], "{:.3f}"))
    print("  one / none:   " + spread([r["one"][0] / r["none"][0] for r in results], "{:.4f}x"))
    print("  five / none:  " + spread([r["five"][0] / r["none"][0] for r in results], "{:.4f}x"))
    print("  looks/s, one and five (channel tunes / channels): " +
          spread([r["one"][1] for r in results], "{:.3f}") + " and " +
          spread([r["five"][1] / 5 for r in results], "{:.3f}"))


if __name__ == "__main__":
    main()
