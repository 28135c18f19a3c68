#!/usr/bin/python3
"""What a scan paused from the broker costs: CPU and the scan thread's wake-ups.
Prints figures; checks nothing.

  bench/remote_pause.py [BUILD_DIR] [SECONDS]      (defaults: build, 30)

korvel runs as a user runs it (script(1) on a 25 x 80 terminal, on its own
ft736r-sim with nothing on the air, 60 frequencies at a 100 ms dwell) with the
control setting on a real mosquitto on loopback. Over SECONDS of scanning and
then SECONDS paused (a "pause" published on korvel/STATION/command/bench) it
reads the CPU time of all korvel's threads (/proc/PID/task/*/schedstat), the
wake-ups of the scan's thread and of the others (voluntary context switches)
and the frames on the line (the simulator's frame log); and how long after
mosquitto_pub starts the answers of the pause and the resume come.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
from bench_support import quiet_korvel, start, start_mosquitto, stop_all, thread_figures  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
work = tempfile.mkdtemp(prefix="korvel-remote-pause-")


def figures(pid):
    """(CPU seconds of all threads, wake-ups of the scan's thread, of the others)."""
    groups = thread_figures(pid)
    cpu = sum(c for c, _, _ in groups.values())
    return cpu / 1e9, groups.get("scan", (0, 0, 0))[1], groups.get("others", (0, 0, 0))[1]


def frames():
    with open(f"{work}/sim.log") as f:
        return sum(1 for _ in f)


def measure(pid, what):
    cpu0, scan0, others0 = figures(pid)
    frames0 = frames()
    time.sleep(seconds)
    cpu1, scan1, others1 = figures(pid)
    print(f"{what}: cpu {cpu1 - cpu0:.3f} s in {seconds} s ({100 * (cpu1 - cpu0) / seconds:.3f}% "
          f"of a core), scan thread {(scan1 - scan0) / seconds:.1f} wake-ups/s, other threads "
          f"{(others1 - others0) / seconds:.2f} wake-ups/s, {frames() - frames0} frames on the line",
          flush=True)


def main():
    port = start_mosquitto(work)
    env = dict(os.environ, KORVEL_MQTT=f"mqtt://127.0.0.1:{port}", KORVEL_CONTROL="on",
               KORVEL_STATION="bench")
    pid = quiet_korvel(build, work, env, sim_log="sim.log")
    if pid is None:
        sys.exit("korvel did not start")
    time.sleep(3)
    measure(pid, "scanning")
    # The answers, timed from each command's publishing.
    acks = start(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-t",
                  "korvel/bench/ack"], stdout=subprocess.PIPE, text=True)
    time.sleep(0.5)

    def command(cid, name):
        sent = time.monotonic()
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-t",
                        "korvel/bench/command/bench", "-m", f'{{"id":"{cid}","command":"{name}"}}'],
                       check=True)
        answer = acks.stdout.readline().strip()
        return (time.monotonic() - sent) * 1000, answer

    ms, answer = command("b1", "pause")
    print(f"pause answered after {ms:.0f} ms (from mosquitto_pub's start): {answer}", flush=True)
    time.sleep(1)
    measure(pid, "paused")
    ms, answer = command("b2", "resume")
    print(f"resume, paused, answered after {ms:.0f} ms: {answer}", flush=True)


try:
    main()
finally:
    stop_all()
    shutil.rmtree(work, ignore_errors=True)
