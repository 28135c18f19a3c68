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
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_support import free_port, wait_port  # noqa: E402

from bench_support import start, stop_all  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
work = tempfile.mkdtemp(prefix="korvel-remote-pause-")


def figures(pid):
    """(CPU seconds of all threads, wake-ups of the scan's thread, of the others)."""
    cpu, scan, others = 0, 0, 0
    for t in os.listdir(f"/proc/{pid}/task"):
        try:
            cpu += int(open(f"/proc/{pid}/task/{t}/schedstat").read().split()[0])
            woke = next(int(l.split()[1]) for l in open(f"/proc/{pid}/task/{t}/status")
                        if l.startswith("voluntary_ctxt_switches"))
        except (OSError, StopIteration):
            continue
        if int(t) == pid:
            scan += woke
        else:
            others += woke
    return cpu / 1e9, scan, others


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
    port = free_port()
    with open(f"{work}/mosquitto.conf", "w") as f:
        f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\n")
    start(["mosquitto", "-c", f"{work}/mosquitto.conf"], stdout=subprocess.DEVNULL,
          stderr=subprocess.DEVNULL)
    wait_port(port)
    with open(f"{work}/plan.dat", "w") as f:
        f.write("FM\r\n100\r\n" + "".join(f"{144 + 0.025 * i:.3f}\r\n" for i in range(60)))
    with open(f"{work}/quiet.band", "w") as f:
        f.write("# nothing on the air\n")
    inner = (f"stty rows 25 cols 80; {build}/ft736r-sim --band quiet.band --delay 5 --log sim.log "
             f"-- sh -c 'echo $$ >pid; exec {build}/korvel plan.dat/1'")
    env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8", SHELL="/bin/sh",
               KORVEL_MQTT=f"mqtt://127.0.0.1:{port}", KORVEL_CONTROL="on",
               KORVEL_STATION="bench")
    start(["script", "-qfe", "-c", inner, "typescript"], cwd=work, stdin=subprocess.DEVNULL,
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    pid = None
    for _ in range(200):
        try:
            pid = int(open(f"{work}/pid").read())
            break
        except (OSError, ValueError):
            time.sleep(0.05)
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
