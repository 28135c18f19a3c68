#!/usr/bin/python3
"""What an output costs a quiet korvel: CPU and each thread's wake-ups.
Prints figures; checks nothing.

  bench/quiet_outputs.py [BUILD_DIR] [SECONDS] [RUNS]      (defaults: build, 40, 5)

Each run starts two korvels side by side as a user runs them (script(1) on a
25 x 80 terminal, each on its own ft736r-sim with nothing on the air, 60
frequencies at a 100 ms dwell), one publishing to a real mosquitto on
loopback (the mqtt setting), and reads over the same SECONDS, from the third
second on: the CPU time of all the threads of each (/proc/PID/task/*/schedstat)
and how often its threads woke (voluntary context switches): the scan's
thread, and the others together (the network thread of mqtt, any output's).
Then the ratio of CPU mqtt/off and the wake-ups, min / median / max over the
RUNS. Run with another build's directory to see that build's figures.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
from bench_support import procs, quiet_korvel, spread, start_mosquitto, stop_all  # noqa: E402
from bench_support import thread_figures as threads  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 40
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
work = tempfile.mkdtemp(prefix="korvel-quiet-outputs-")


def on_terminal(folder, env):
    """korvel on its own simulator's line in a 25 x 80 terminal; its pid."""
    pid = quiet_korvel(build, folder, env)
    if pid is None:
        sys.exit(f"korvel did not start in {folder}")
    return pid


def one_run(n, mport):
    base = dict(os.environ)
    for k in ("KORVEL_MQTT", "KORVEL_INFLUX"):
        base.pop(k, None)
    pids = {}
    for name in ("off", "mqtt"):
        env = dict(base, KORVEL_JOURNAL=f"{work}/{n}-{name}/journal.csv", KORVEL_STATION=f"q{n}{name}")
        if name == "mqtt":
            env["KORVEL_MQTT"] = f"mqtt://127.0.0.1:{mport}"
        pids[name] = on_terminal(f"{work}/{n}-{name}", env)
    time.sleep(3)
    before = {k: threads(p) for k, p in pids.items()}
    t0 = time.monotonic()
    time.sleep(seconds)
    after = {k: threads(p) for k, p in pids.items()}
    took = time.monotonic() - t0
    # The retained status says the publisher is connected, so its thread had a broker to wait on.
    status = subprocess.run(["mosquitto_sub", "-p", str(mport), "-t", f"korvel/q{n}mqtt/status",
                             "-C", "1", "-W", "3"], capture_output=True, text=True).stdout.strip()
    for p in pids.values():
        os.kill(p, signal.SIGTERM)
    for p in procs[1:]:
        p.wait(timeout=20)  # the terminals end with their korvel, before the next run
    del procs[1:]
    figures = {}
    for k in pids:
        figures[k] = {"cpu": sum(c[0] for c in after[k].values()) -
                      sum(c[0] for c in before[k].values()), "scan": 0, "others": 0, "threads": 0}
        for t, (_, w, count) in after[k].items():
            figures[k][t] = w - before[k].get(t, (0, 0, 0))[1]
            figures[k]["threads"] += count
    share = {k: 100 * f["cpu"] / 1e9 / took for k, f in figures.items()}
    print(f"run {n + 1}: CPU off {share['off']:.3f} %, mqtt {share['mqtt']:.3f} % of a core "
          f"({share['mqtt'] / share['off']:.3f}x); wake-ups in {took:.0f} s: "
          f"scan thread off {figures['off']['scan']}, mqtt {figures['mqtt']['scan']}; "
          f"other threads off {figures['off']['others']} ({figures['off']['threads'] - 1} threads), "
          f"mqtt {figures['mqtt']['others']} ({figures['mqtt']['threads'] - 1}; status on the "
          f"broker: {status or 'none'})", flush=True)
    return share, figures


def main():
    for tool in ("mosquitto", "mosquitto_sub", "script"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (scripts/packages.sh)")
    print(f"{runs} paired runs of {seconds} s, load {os.getloadavg()[0]:.1f} at the start")
    try:
        mport = start_mosquitto(work)
        results = [one_run(n, mport) for n in range(runs)]
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)
    print(f"min / median / max over {runs} runs, load {os.getloadavg()[0]:.1f} at the end:")
    print("  CPU mqtt/off:            " + spread([s["mqtt"] / s["off"] for s, _ in results], "{:.3f}x"))
    print("  CPU off, % of a core:    " + spread([s["off"] for s, _ in results], "{:.3f}"))
    print("  CPU mqtt, % of a core:   " + spread([s["mqtt"] for s, _ in results], "{:.3f}"))
    print("  scan thread wake-ups, off:  " + spread([f["off"]["scan"] for _, f in results], "{:g}"))
    print("  scan thread wake-ups, mqtt: " + spread([f["mqtt"]["scan"] for _, f in results], "{:g}"))
    print("  other threads' wake-ups, off:  " + spread([f["off"]["others"] for _, f in results], "{:g}"))
    print("  other threads' wake-ups, mqtt: " + spread([f["mqtt"]["others"] for _, f in results], "{:g}"))


if __name__ == "__main__":
    main()
