#!/usr/bin/python3
"""The time from a transmission's end to its clip playable on the live page.
Prints figures and checks nothing.

  bench/clip_latency.py [BUILD_DIR] [CLIPS] [HOLD]      (defaults: build, 20, 1)

korvel scans ft736r-sim with hold on (HOLD seconds), the simulator's
speaker playing into a null sink of a private PulseAudio server whose monitor
korvel records (the audio setting); korvel-report --serve follows the
journal. The bench asks /state.json every 10 ms and fetches each new clip's
file at once. For each clip, from the simulator's frame log:
- the squelch closing: the first "closed" reply after the last "open" one of
  its hold;
- the hold's end: the next set-frequency frame (the scan moves on), HOLD
  seconds after the closing when nothing opens again;
and the clip playable: listed in /state.json and its file answered 200.
A clip ends half a second after its hold (the tail), so from the squelch
closing the floor is HOLD + 0.5 s.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
from bench_support import free_port, pct, start, start_pulse, stop_all  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
wanted = int(sys.argv[2]) if len(sys.argv) > 2 else 20
hold = sys.argv[3] if len(sys.argv) > 3 else "1"
# Two keyed channels: 3 s on air of every 6, 2 s of every 4.
BAND = "145.500 80 100 12.5 3/6\n145.600 80 100 12.5 2/4\n"


def holds(log):
    """(MHz text, squelch closed at, hold ended at) of each hold, in seconds of the log."""
    out, tuned, tuned_at, last_open, closed = [], None, 0.0, None, None
    for line in open(log):
        parts = line.split()
        if len(parts) < 2:
            continue
        t = float(parts[0])
        if parts[1] == "set-frequency":
            if last_open is not None and closed is not None:
                out.append((tuned, closed, t))
            tuned, tuned_at, last_open, closed = parts[2], t, None, None
        elif line.find("reply squelch open") > 0:
            last_open, closed = t, None
        elif line.find("reply squelch closed") > 0 and last_open is not None and closed is None:
            closed = t
    return out


def fetch(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/{path}", timeout=5) as r:
        return r.status, r.read()


def main(work):
    env = start_pulse(work, ["rx"])
    with open(f"{work}/band.txt", "w") as f:
        f.write(BAND)
    with open(f"{work}/plan.dat", "w") as f:
        f.write("FM\r\n100\r\n145.500\r\n145.550\r\n145.600\r\n")
    env = dict(env, KORVEL_HEADLESS="1", KORVEL_JOURNAL=f"{work}/j.csv", KORVEL_AUDIO="rx.monitor",
               KORVEL_HOLD=hold)
    port = free_port()
    # Followed before korvel begins it: the server waits for the file.
    start([f"{build}/korvel-report", "--serve", str(port), f"{work}/j.csv"],
          stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    t0 = time.time()
    start([f"{build}/ft736r-sim", "--band", f"{work}/band.txt", "--audio", "rx", "--log",
           f"{work}/sim.log", "--", f"{build}/korvel", "plan.dat/1"], cwd=work, env=env,
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    playable = {}  # url -> (seconds since t0, MHz of its file name)
    end = time.time() + 30 + wanted * 6
    while len(playable) < wanted + 1 and time.time() < end:
        try:
            s = json.loads(fetch(port, "state.json")[1])
        except OSError:
            time.sleep(0.01)
            continue
        for c in s.get("clips") or []:
            if c["url"] and c["url"] not in playable and fetch(port, c["url"])[0] == 200:
                playable[c["url"]] = (time.time() - t0, c["file"].split("/")[-1].split("_")[0])
        time.sleep(0.01)
    stop_all()
    # The clips in the order they came, beside the holds in the order they ended.
    clips = sorted(playable.values())
    seen = holds(f"{work}/sim.log")
    from_close, from_end = [], []
    for (at, mhz), (tuned, closed, ended) in zip(clips, seen):
        if not mhz.startswith(tuned[:7]):
            sys.exit(f"the clips and the holds do not pair: {mhz} beside {tuned}")
        from_close.append((at - closed) * 1000)
        from_end.append((at - ended) * 1000)
    # The first hold may begin before the source's first sample; it is left out.
    from_close, from_end = from_close[1:], from_end[1:]
    if not from_close:
        sys.exit(f"no clips to measure ({len(clips)} clips, {len(seen)} holds)")
    for what, v in (("the squelch closing", from_close), ("the hold's end", from_end)):
        print(f"hold {hold} s: from {what} to the clip playable on the page: median "
              f"{statistics.median(v):.0f} ms, p90 {pct(v, 90):.0f} ms, max {max(v):.0f} ms "
              f"({len(v)} clips)")


if __name__ == "__main__":
    if not shutil.which("pulseaudio"):
        sys.exit("pulseaudio is not installed (Debian package pulseaudio)")
    directory = tempfile.mkdtemp(prefix="korvel-clip-latency-")
    try:
        main(directory)
    finally:
        stop_all()
        shutil.rmtree(directory, ignore_errors=True)
