#!/usr/bin/env python3
"""Clips of every transmission against a private PulseAudio server: korvel
scans ft736r-sim, whose speaker plays into a null sink, records the sink's
monitor (the audio setting) with hold on, and writes a clip per hold. Each
clip is Ogg Opus in clips/DAY/, its pitch is its channel's, its length its
hold's within a few tenths of a second, the journal's clip records name the
files, and a real mosquitto delivers every record of the journal, the clip
records among them. The faults are in audio_faults.py.

  audio_clips.py BUILD_DIR
"""
import csv
import math
import os
import re
import signal
import subprocess
import time
import wave

import e2e_support as e2e

RATE = 16000
# Signal 0 sounds at 400 Hz, signal 1 at 500 Hz (ft736r-sim --audio): e2e.KEYED_BAND.
TONES = {"145.5000": 400, "145.6000": 500}


def decode(path, work):
    wav = f"{work}/decoded.wav"
    subprocess.run(["opusdec", "--quiet", "--rate", str(RATE), path, wav], check=True,
                   capture_output=True, timeout=30)
    with wave.open(wav) as w:
        frames = w.readframes(w.getnframes())
        channels = w.getnchannels()
    samples = memoryview(frames).cast("h")
    return list(samples[::channels])


def power(x, hz):
    c = 2 * math.cos(2 * math.pi * hz / RATE)
    s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + c * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / max(1, len(x)) ** 2


def main(work):
    env, pulse = e2e.start_pulse(work)
    e2e.write_keyed_scan(work)
    port = e2e.start_mosquitto(work)
    sub = e2e.start(["mosquitto_sub", "-p", str(port), "-q", "1", "-v", "-t", "korvel/#"],
                    stdout=open(f"{work}/sub.txt", "w"), stderr=subprocess.DEVNULL)
    e2e.until("mosquitto_sub's subscription", lambda: subprocess.run(
        ["mosquitto_pub", "-p", str(port), "-q", "1", "-t", "korvel/probe", "-m", "ready"],
        timeout=5).returncode == 0 and "korvel/probe ready" in open(f"{work}/sub.txt").read(), 10)
    env = dict(env, KORVEL_HEADLESS="1", KORVEL_JOURNAL=f"{work}/j.csv", KORVEL_AUDIO="rx.monitor",
               KORVEL_HOLD="1", KORVEL_MQTT=f"mqtt://127.0.0.1:{port}", KORVEL_STATION="shack")
    korvel = e2e.start(e2e.sim_korvel(work), cwd=work, env=env, stdout=subprocess.DEVNULL,
                       stderr=open(f"{work}/korvel.err", "w"))
    time.sleep(30)
    korvel.send_signal(signal.SIGTERM)
    status = korvel.wait(timeout=20)
    err = open(f"{work}/korvel.err").read()
    if status not in (0, 130, 143) or "lost" in err:
        e2e.fail(f"korvel ended {status}: {err}")
    with open(f"{work}/j.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    clips = [r for r in rows if r["record"] == "clip"]
    holds = [r for r in rows if r["record"] == "hold" and r["action"] == "end"]
    if len(clips) < 3 or len(clips) != len(holds):
        e2e.fail(f"{len(clips)} clip records for {len(holds)} holds")
    for c, h in zip(clips, holds):
        name = c["scan_file"]
        if not re.fullmatch(r"\d{4}-\d\d-\d\d/145\.[56]000_\d{6}(-\d+)?\.opus", name):
            e2e.fail(f"a clip named {name!r}")
        path = f"{work}/clips/{name}"
        if not os.path.isfile(path):
            e2e.fail(f"the journal names {name}, which is not in {work}/clips")
        x = decode(path, work)
        seconds = len(x) / RATE
        if abs(seconds - int(c["dwell_ms"]) / 1000) > 0.05:
            e2e.fail(f"{name}: {seconds:.2f} s decoded, the record says {c['dwell_ms']} ms")
        # The hold: its time on air, then the resume delay; the clip adds a dwell,
        # half a second before and half a second after.
        on_air = int(h["dwell_ms"]) / 1000
        low, high = on_air + 1.0 + 1.0 - 0.3, on_air + 1.0 + 1.0 + 0.1 + 0.5
        # The first hold may begin before the source's first sample, and the last
        # one ends with the run, before its resume delay: shorter then.
        if c is clips[0]:
            low = 0
        elif c is clips[-1]:
            low = on_air + 0.7
        if not low <= seconds <= high:
            e2e.fail(f"{name}: {seconds:.2f} s for a hold {on_air:.2f} s on air (want {low:.1f}-{high:.1f})")
        mhz = name.split("/")[1].split("_")[0]
        middle = x[int(0.7 * RATE):int((0.7 + min(on_air, 1.5)) * RATE)]
        want = TONES[mhz]
        other = 900 - want
        if power(middle, want) < 50 * power(middle, other):
            e2e.fail(f"{name}: {want} Hz is not its loudest tone ({power(middle, want):.0f} "
                     f"against {power(middle, other):.0f} at {other} Hz)")
        if c["frequency_mhz"] != mhz[:-1]:
            e2e.fail(f"{name}: the record says {c['frequency_mhz']} MHz")
        print(f"{name}: {seconds:.2f} s, hold {on_air:.2f} s on air, {want} Hz, {c['message']}")

    # Every record on the broker as in the journal, the clip records among them.
    time.sleep(1)
    sub.send_signal(signal.SIGTERM)
    sub.wait(timeout=10)
    compare = subprocess.run(["python3", f"{os.path.dirname(__file__)}/mqtt_records.py",
                              f"{work}/j.csv", f"{work}/sub.txt", "korvel", "shack"],
                             capture_output=True, text=True, timeout=30)
    published = [line for line in open(f"{work}/sub.txt") if line.startswith("korvel/shack/clip ")]
    if compare.returncode != 0 or len(published) != len(clips):
        e2e.fail(f"the broker's records ({len(published)} clips) against the journal's "
                 f"({len(clips)} clips): {compare.stdout}")
    print(f"mosquitto delivered the journal's records, {len(published)} clip records: "
          f"{compare.stdout.strip()}")

if __name__ == "__main__":
    e2e.run(main)
