#!/usr/bin/python3
"""Figures of the audio setting against a private PulseAudio server. Prints
figures and checks nothing.

  bench/audio.py [BUILD_DIR] [SECONDS] [ROUNDS]      (defaults: build, 30, 3)

Two korvels side by side, each on its own ft736r-sim whose speaker plays into
a null sink of its own; one records its sink's monitor (audio on), the other
does not (audio off). Each round once with every frequency busy (a hit, so a
clip, at every step) and once on a quiet band:
- the step period with audio on against off, and each korvel's CPU;
- each korvel's peak resident memory (VmHWM);
- on the busy band, the time from a hit's record in the journal (the squelch
  answered at the end of its dwell) to its clip's file in the clips folder.
At the end the spread over the rounds (min / median / max) of the on/off
ratios and CPU, and build/opus_encode's encoder speed (seconds of sound a CPU
second), so that one run gives every figure of the sound.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
from bench_support import (cpu_seconds, korvel_pid, pct, start, start_pulse,  # noqa: E402
                           step_periods, stop_all)

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
work = tempfile.mkdtemp(prefix="korvel-audio-bench-")


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def side_by_side(env, label, band_lines, round_no):
    label_dir = f"{label}{round_no}"
    with open(f"{work}/{label}.band", "w") as f:
        f.write("# the band\n" + "".join(f"{l}\n" for l in band_lines))
    with open(f"{work}/plan.dat", "w") as f:
        f.write("FM\r\n100\r\n" + "".join(f"{144 + 0.025 * i:.3f}\r\n" for i in range(20)))
    runs = {}
    for name in ("off", "on"):
        e = dict(env, KORVEL_HEADLESS="1", KORVEL_JOURNAL=f"{work}/{label_dir}-{name}/j.csv")
        os.makedirs(f"{work}/{label_dir}-{name}")
        if name == "on":
            e["KORVEL_AUDIO"] = "rx_on.monitor"
        runs[name] = start([f"{build}/ft736r-sim", "--band", f"{work}/{label}.band", "--audio",
                            f"rx_{name}", "--log", f"{work}/{label_dir}-{name}.log", "--",
                            f"{build}/korvel", "plan.dat/1"], cwd=work, env=e,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2)
    pids = {n: korvel_pid(p.pid) for n, p in runs.items()}
    cpu0 = {n: cpu_seconds(pid) for n, pid in pids.items()}
    t0 = time.time()
    journal = f"{work}/{label_dir}-on/j.csv"
    clips = f"{work}/{label_dir}-on/clips"
    hit_seen, clip_seen = [], []
    while time.time() < t0 + seconds:
        now = time.time()
        with open(journal) as f:
            hits = sum(1 for l in f if l.startswith("hit,"))
        hit_seen.extend([now] * (hits - len(hit_seen)))
        files = sum(len(fs) for _, _, fs in os.walk(clips))
        clip_seen.extend([now] * (files - len(clip_seen)))
        time.sleep(0.01)
    cpu = {n: cpu_seconds(pid) - cpu0[n] for n, pid in pids.items()}
    took = time.time() - t0
    rss = {n: peak_rss_mb(pid) for n, pid in pids.items()}
    for p in runs.values():
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=20)
    off, on = step_periods(f"{work}/{label_dir}-off.log"), step_periods(f"{work}/{label_dir}-on.log")
    ratio = statistics.median(on) / statistics.median(off)
    print(f"{label}: step period, audio off: median {statistics.median(off):.2f} ms, p99 "
          f"{pct(off, 99):.2f} ms ({len(off)} steps); CPU {100 * cpu['off'] / took:.2f} % of a core; "
          f"peak RSS {rss['off']:.1f} MB")
    print(f"{label}: step period, audio on:  median {statistics.median(on):.2f} ms, p99 "
          f"{pct(on, 99):.2f} ms ({len(on)} steps); CPU {100 * cpu['on'] / took:.2f} % of a core; "
          f"peak RSS {rss['on']:.1f} MB; on/off at the median {ratio:.4f}x")
    # Hits of the first two seconds went before the poll began: pair from the end.
    n = min(len(hit_seen), len(clip_seen))
    lat = [(c - h) * 1000 for h, c in zip(hit_seen[:n], clip_seen[:n])][2:]
    if lat:
        print(f"{label}: a hit's record to its clip's file: median {statistics.median(lat):.0f} ms, "
              f"p90 {pct(lat, 90):.0f} ms, max {max(lat):.0f} ms ({len(lat)} clips; the clip ends "
              f"0.5 s after the squelch answered)")
    return {"ratio": ratio, "p99 ratio": pct(on, 99) / pct(off, 99),
            "CPU on %": 100 * cpu["on"] / took, "CPU off %": 100 * cpu["off"] / took,
            "RSS on MB": rss["on"], "RSS off MB": rss["off"]}


def spread(values, digits):
    return " / ".join(f"{v:.{digits}f}" for v in (min(values), statistics.median(values), max(values)))


def main():
    if not shutil.which("pulseaudio"):
        sys.exit("pulseaudio is not installed (Debian package pulseaudio)")
    try:
        env = start_pulse(work, ["rx_off", "rx_on"])
        figures = {"busy": [], "quiet": []}
        for r in range(rounds):
            print(f"--- round {r + 1} of {rounds}")
            figures["busy"].append(side_by_side(
                env, "busy", [f"{144 + 0.025 * i:.3f} 60 100 0" for i in range(20)], r))
            figures["quiet"].append(side_by_side(env, "quiet", [], r))
        print(f"--- over {rounds} rounds of {seconds} s (min / median / max)")
        for label, runs in figures.items():
            for key in runs[0]:
                digits = 4 if "ratio" in key else 2
                print(f"{label}: {key}: {spread([f[key] for f in runs], digits)}")
        encode = subprocess.run([f"{build}/opus_encode"], capture_output=True, text=True)
        print("encoder: " + (encode.stdout.strip() or encode.stderr.strip()))
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
