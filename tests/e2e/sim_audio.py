#!/usr/bin/env python3
"""ft736r-sim --audio against a private PulseAudio server: tuned to a signal,
its speaker plays the signal's tone (400 + 100 n Hz for the band's n-th); tuned
away, or while a keyed carrier is off, silence; a sound server that goes away
and comes back is dialled again while the line is served all along.

  sim_audio.py BUILD_DIR
"""
import math
import os
import subprocess
import time

import e2e_support as e2e

RATE = 16000
BAND = "144.300 60 100\n145.500 80 100 12.5\n145.550 80 100 12.5 2/2\n"


def bcd_frame(mhz):
    """The set-frequency frame: packed BCD in 10 Hz units, opcode 01."""
    digits = f"{round(mhz * 100000):08d}"
    return bytes(int(digits[i:i + 2], 16) for i in range(0, 8, 2)) + b"\x01"


def record(env, secs):
    """What the null sink played during the next secs, as 16-bit samples."""
    return e2e.pulse_record(env, "rx.monitor", secs, RATE)


def power(x, hz):
    w = 2 * math.pi * hz / RATE
    s1 = s2 = 0.0
    c = 2 * math.cos(w)
    for v in x:
        s1, s2 = v + c * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / max(1, len(x)) ** 2


def loudest(x):
    return max(range(31), key=lambda n: power(x, 400 + 100 * n))


def loud(x):
    return sum(abs(v) for v in x) / max(1, len(x))


def main(work):
    env, pulse = e2e.start_pulse(work)
    with open(f"{work}/band.txt", "w") as f:
        f.write(BAND)
    out = open(f"{work}/sim.out", "w")
    sim = e2e.start([f"{e2e.BUILD}/ft736r-sim", "--band", f"{work}/band.txt", "--audio", "rx",
                     "--log", f"{work}/frames.log"],
                    env=env, stdout=subprocess.PIPE, stderr=out, text=True)
    line = sim.stdout.readline().strip()
    if not line.startswith("/dev/"):
        e2e.fail(f"no line from ft736r-sim: {line!r} {open(f'{work}/sim.out').read()}")
    fd = os.open(line, os.O_RDWR | os.O_NOCTTY)
    os.write(fd, b"\x00" * 5)  # CAT on

    def tune(mhz):
        os.write(fd, bcd_frame(mhz))
        time.sleep(0.2)

    for mhz, index in ((145.5, 1), (144.3, 0)):
        tune(mhz)
        x = record(env, 1.5)
        if len(x) < RATE:
            e2e.fail(f"only {len(x)} samples recorded at {mhz}")
        got = loudest(x[RATE // 4:])
        if got != index or loud(x) < 1000:
            e2e.fail(open(f"{work}/frames.log").read() + f"tuned to {mhz} MHz the speaker played tone {got} at level {loud(x):.0f}, "
                     f"not tone {index}")
        print(f"{mhz} MHz: tone {got} ({400 + 100 * got} Hz), mean level {loud(x):.0f}")
    tune(145.0)
    x = record(env, 1.0)
    if loud(x[RATE // 4:]) > 50:
        e2e.fail(f"tuned where nothing is on the air the speaker played level {loud(x):.0f}")
    # The keyed carrier: on 2 s, off 2 s, from the radio's start. Half of 4 s is loud.
    tune(145.55)
    x = record(env, 4.0)
    blocks = [loud(x[i:i + RATE // 10]) for i in range(0, len(x) - RATE // 10, RATE // 10)]
    on = sum(1 for b in blocks if b > 1000)
    off = sum(1 for b in blocks if b < 50)
    if not (12 <= on <= 28 and 12 <= off <= 28):
        e2e.fail(f"a carrier keyed 2 s in 4 sounded in {on} and was silent in {off} of "
                 f"{len(blocks)} tenths of a second")
    print(f"keyed 2/2: {on} tenths loud, {off} silent of {len(blocks)}")
    # The sound server goes away and comes back: the line is served meanwhile.
    pulse.kill()
    pulse.wait()
    tune(145.5)
    os.write(fd, b"\x00\x00\x00\x00\xe7")  # the squelch query still answered
    reply = b""
    end = time.time() + 2
    while len(reply) < 5 and time.time() < end:
        reply += os.read(fd, 5 - len(reply))
    if reply[:1] != b"\x80":
        e2e.fail(f"no squelch answer while the sound server was gone: {reply!r}")
    env, pulse = e2e.start_pulse(work)
    e2e.until("the tone again after the sound server came back",
              lambda: (lambda x: (loud(x) > 1000, loud(x)))(record(env, 0.5)), 10)
    said = open(f"{work}/sim.out").read()
    if "sound server went away" not in said:
        e2e.fail(f"standard error did not say the sound server went away: {said!r}")
    os.close(fd)
    print("the sound server came back: the tone plays again")


if __name__ == "__main__":
    e2e.run(main)
