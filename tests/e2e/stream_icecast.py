#!/usr/bin/env python3
"""The live stream against Debian's icecast2, started privately: korvel scans
ft736r-sim in tmux, whose speaker plays into a private PulseAudio server's
null sink (the audio setting records its monitor), with hold on and the
stream setting in korvel.conf. Icecast is not there yet at the start: row 24
and the journal say so, the scan goes on, and the stream comes once Icecast
does. A client reading the mount receives Ogg Opus,
a link of the chain (OpusHead first) for each transmission, at the keyed
channel's pitch, and nothing while no channel is open; Icecast dropping the
quiet source is no outage; a wrong password is said as a refused login. The
password appears nowhere korvel writes
(journal, standard error, the screen, the clips, its command line). Then
Icecast is stopped mid-scan: the scan goes on, row 24 and the journal say the
stream is lost, and once Icecast is back so is the stream.

  stream_icecast.py BUILD_DIR
"""
import csv
import glob
import math
import os
import secrets
import socket
import subprocess
import threading
import time
import wave

import e2e_support as e2e

RATE = 16000
# One station keyed 3 s in every 12 (the band's first signal: 400 Hz), a quiet frequency.
BAND = "145.500 80 100 12.5 3/9\n"
PLAN = "FM\r\n100\r\n145.500\r\n145.550\r\n"
MOUNT = "/scanner"


class Listener(threading.Thread):
    """A client of the mount that asks again whenever it is closed or not
    there yet; keeps each read with its time and its connection's number."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.reads = []  # (time, connection, bytes)
        self.connection = 0
        self.stopping = False

    def run(self):
        while not self.stopping:
            try:
                self.listen()
            except (OSError, EOFError):
                pass
            time.sleep(0.05)

    def listen(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=2) as s:
            s.sendall(f"GET {MOUNT} HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n".encode())
            head = b""
            while b"\r\n\r\n" not in head:
                d = s.recv(4096)
                if not d or len(head) > 65536:
                    raise EOFError
                head += d
            head, body = head.split(b"\r\n\r\n", 1)
            if head.split(b" ", 2)[1] != b"200":
                raise EOFError
            self.connection += 1
            if body:
                self.reads.append((time.time(), self.connection, body))
            s.settimeout(0.2)
            while not self.stopping:
                try:
                    d = s.recv(65536)
                except socket.timeout:
                    continue
                if not d:
                    return
                self.reads.append((time.time(), self.connection, d))

    def received(self, since=0.0):
        return [r for r in list(self.reads) if r[0] >= since]


def ogg_pages(data):
    """(flags, serial, first bytes of the body) of each whole Ogg page in data."""
    pages = []
    at = 0
    while at + 27 <= len(data):
        if data[at:at + 4] != b"OggS":
            e2e.fail(f"not an Ogg page at byte {at}: {data[at:at + 8]!r}")
        flags = data[at + 5]
        serial = int.from_bytes(data[at + 14:at + 18], "little")
        n = data[at + 26]
        if at + 27 + n > len(data):
            break
        size = sum(data[at + 27:at + 27 + n])
        body = data[at + 27 + n:at + 27 + n + size]
        if len(body) < size:
            break
        pages.append((flags, serial, body[:8]))
        at += 27 + n + size
    return pages


def links(reads):
    """The links of the chain each connection received: their first pages' times."""
    per = {}
    for t, c, d in reads:
        per.setdefault(c, []).append((t, d))
    found = []
    for c, parts in per.items():
        data = b"".join(d for _, d in parts)
        for flags, serial, body in ogg_pages(data):
            if flags & 2:  # beginning of a logical stream
                if body != b"OpusHead":
                    e2e.fail(f"a link begins with {body!r}, not OpusHead")
                found.append((c, serial))
    return found


def bursts(reads, gap=1.5):
    """The reads grouped into bursts: (first time, last time)."""
    out = []
    for t, _, _ in reads:
        if out and t - out[-1][1] < gap:
            out[-1][1] = t
        else:
            out.append([t, t])
    return out


def power(x, hz):
    c = 2 * math.cos(2 * math.pi * hz / RATE)
    s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + c * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / max(1, len(x)) ** 2


def decode(data, work):
    with open(f"{work}/heard.opus", "wb") as f:
        f.write(data)
    wav = f"{work}/heard.wav"
    subprocess.run(["opusdec", "--quiet", "--rate", str(RATE), f"{work}/heard.opus", wav],
                   check=True, capture_output=True, timeout=30)
    with wave.open(wav) as w:
        frames = w.readframes(w.getnframes())
        channels = w.getnchannels()
    return list(memoryview(frames).cast("h")[::channels])


class Screen(threading.Thread):
    """Captures korvel's tmux pane every 0.2 s, every screen kept."""

    def __init__(self, sock, env):
        super().__init__(daemon=True)
        self.sock = sock
        self.env = env
        self.screens = []
        self.stopping = False

    def run(self):
        while not self.stopping:
            r = subprocess.run(["tmux", "-L", self.sock, "capture-pane", "-p", "-t", "e2e"],
                               env=self.env, capture_output=True, text=True)
            if r.returncode == 0:
                self.screens.append((time.time(), r.stdout))
            time.sleep(0.2)

    def row24_since(self, t):
        return [s.split("\n")[23] for when, s in list(self.screens)
                if when >= t and len(s.split("\n")) > 23]


def journal(work):
    with open(f"{work}/j.csv", newline="") as f:
        return list(csv.DictReader(f))


def main(work):
    password = "Pw-" + secrets.token_hex(8)
    env, _pulse = e2e.start_pulse(work)
    port = e2e.free_port()
    ice_log = open(f"{work}/icecast.log", "w")
    # Icecast drops a source quiet for 5 s: between transmissions, every time.
    ice_config = dict(source_timeout=5, burst_size=0)
    with open(f"{work}/band.txt", "w") as f:
        f.write(BAND)
    with open(f"{work}/plan.dat", "w") as f:
        f.write(PLAN)
    # The password only in the configuration file: nothing on a command line or in the pane's script.
    os.makedirs(f"{work}/config/korvel")
    with open(f"{work}/config/korvel/korvel.conf", "w") as f:
        f.write(f"stream = icecast://source:{password}@127.0.0.1:{port}{MOUNT}\n")
    sock = f"korvel-e2e-stream-{os.getpid()}"
    tmux_env = dict(env, TMUX_TMPDIR=work)
    with open(f"{work}/run.sh", "w") as f:
        f.write(f"""cd '{work}'
export XDG_CONFIG_HOME='{work}/config' HOME='{env['HOME']}' XDG_RUNTIME_DIR='{env['XDG_RUNTIME_DIR']}'
export PULSE_SERVER='{env['PULSE_SERVER']}' KORVEL_AUDIO=rx.monitor KORVEL_HOLD=1
export KORVEL_JOURNAL='{work}/j.csv' LC_ALL=C.UTF-8
echo $$ > sim.pid
exec '{e2e.BUILD}/ft736r-sim' --band band.txt --audio rx -- '{e2e.BUILD}/korvel' plan.dat/1 2>korvel.err
""")
    listener = Listener(port)
    listener.start()
    screen = Screen(sock, tmux_env)
    e2e.start(["tmux", "-L", sock, "-f", "/dev/null", "new-session", "-d", "-s", "keep",
               "sleep 3600"], env=tmux_env).wait(timeout=10)
    try:
        subprocess.run(["tmux", "-L", sock, "new-session", "-d", "-s", "e2e", "-x", "80", "-y", "25",
                        f"sh '{work}/run.sh'; echo $? > '{work}/exit.txt'; sleep 600"],
                       env=tmux_env, check=True, timeout=10)
        screen.start()
        scan(work, env, port, password, listener, screen, ice_log, ice_config)
    finally:
        screen.stopping = True
        listener.stopping = True
        subprocess.run(["tmux", "-L", sock, "kill-server"], env=tmux_env, capture_output=True)


def korvel_pid(work):
    sim = int(open(f"{work}/sim.pid").read())
    return int(open(f"/proc/{sim}/task/{sim}/children").read().split()[0])


def notes_of(work):
    return [(r["action"], r["message"]) for r in journal(work) if r["record"] == "output"]


def scan(work, pulse_env, port, password, listener, screen, ice_log, ice_config):
    e2e.until("korvel's journal", lambda: os.path.exists(f"{work}/j.csv"), 15)
    pid = korvel_pid(work)
    cmdline = open(f"/proc/{pid}/cmdline", "rb").read()
    started = time.time()

    # --- no server at the start: said, and the scan goes on until it comes
    e2e.until("the journal's note of no server",
              lambda: notes_of(work) == [("stream", "stream server unreachable")], 15)
    e2e.until("row 24's note of no server", lambda: any(
        r.startswith("- stream server unreachable") for r in screen.row24_since(started)), 10)
    icecast = e2e.start_icecast(work, port, password, ice_log, **ice_config)
    e2e.until("the stream back once Icecast is there",
              lambda: ("stream", "stream back") in notes_of(work), 40)
    up = time.time()
    print(f"no server at the start: {notes_of(work)}; back {up - started:.1f} s into the run")
    time.sleep(40)

    # --- a link per transmission while the channel is keyed, nothing between
    reads = listener.received(up)
    heard = links(reads)
    rows = journal(work)
    holds = [r for r in rows if r["record"] == "hold" and r["action"] == "end"
             and r["time"] >= time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(up + 1))]
    if len(heard) < 3 or abs(len(heard) - len(holds)) > 1:
        e2e.fail(f"{len(heard)} links of Ogg Opus heard for {len(holds)} holds")
    if len({serial for _, serial in heard}) != len(heard):
        e2e.fail("two links of the chain share a serial number")
    spells = bursts(reads)
    # Keyed 3 s, held 1 s more, the step and the tail: about 5 s on air, 7 s off.
    for a, b in zip(spells, spells[1:]):
        if b[0] - a[1] < 5:
            e2e.fail(f"sound came {b[0] - a[1]:.1f} s after the last: sent while no channel was open")
    for a, b in spells[:-1]:
        if b - a > 7:
            e2e.fail(f"a burst of {b - a:.1f} s, longer than a transmission")
    notes = notes_of(work)
    if len(notes) != 2:
        e2e.fail(f"Icecast dropping a quiet source was told as an outage: {notes}")
    per = {}
    for _, c, d in reads:
        per.setdefault(c, []).append(d)
    data = b"".join(per[max(per, key=lambda c: sum(map(len, per[c])))])
    x = decode(data, work)
    if len(x) < 3 * RATE:
        e2e.fail(f"{len(x) / RATE:.1f} s decoded from the longest connection")
    middle = x[RATE // 2:]
    if power(middle, 400) < 50 * power(middle, 500):
        e2e.fail(f"400 Hz is not the stream's loudest tone ({power(middle, 400):.0f} against "
                 f"{power(middle, 500):.0f})")
    print(f"{len(heard)} links heard for {len(holds)} holds over {len(listener.reads)} reads, "
          f"{len(spells)} spells of sound; {len(x) / RATE:.1f} s decoded at 400 Hz")

    # --- Icecast stopped mid-scan, then started again
    icecast.terminate()
    icecast.wait(timeout=10)
    stopped = time.time()
    time.sleep(14)
    if os.path.exists(f"{work}/exit.txt"):
        e2e.fail(f"korvel ended without its stream server: {open(f'{work}/korvel.err').read()}")
    lost = [r for r in screen.row24_since(stopped) if r.startswith("- stream lost")]
    if not lost:
        e2e.fail(f"row 24 never said the stream was lost: {set(screen.row24_since(stopped))} "
                 f"({len(screen.screens)} screens; the last: {screen.screens[-1][1] if screen.screens else ''})")
    e2e.start_icecast(work, port, password, ice_log, **ice_config)
    back = time.time()
    e2e.until("a new link after Icecast came back",
              lambda: len(links(listener.received(back))) >= 1, 40)
    e2e.until("the journal's stream back", lambda: notes_of(work).count(("stream", "stream back")) == 2,
              20)
    rows = journal(work)
    notes = notes_of(work)[2:]
    if notes[:2] != [("stream", "stream lost"), ("stream", "stream back")]:
        e2e.fail(f"the journal's output records: {notes}")
    passes = [int(r["pass"]) for r in rows if r["record"] == "hit" and r["pass"]]
    print(f"Icecast stopped for 14 s: row 24 said {lost[0].strip()!r}, the journal {notes}; "
          f"the scan went on to pass {max(passes)}")

    subprocess.run(["kill", "-TERM", str(korvel_pid(work))], check=True)
    e2e.until("korvel's end", lambda: os.path.exists(f"{work}/exit.txt"), 20)
    err = open(f"{work}/korvel.err").read()
    if "of sound not sent" not in err or "icecast://source@127.0.0.1" not in err:
        e2e.fail(f"the end did not say what was not sent: {err!r}")

    # --- the password nowhere korvel writes
    secret = password.encode()
    written = {"the journal": open(f"{work}/j.csv", "rb").read(), "standard error": err.encode(),
               "korvel's command line": cmdline}
    for when, s in screen.screens:
        written[f"the screen at {when - started:.1f} s"] = s.encode()
    for clip in glob.glob(f"{work}/clips/*/*"):
        written[clip] = open(clip, "rb").read()
    if len(written) < 10 or not glob.glob(f"{work}/clips/*/*"):
        e2e.fail(f"too little to look for the password in: {sorted(written)[:5]}")
    for what, text in written.items():
        if secret in text:
            e2e.fail(f"the password is in {what}")
    print(f"the password is in none of {len(written)} things korvel wrote; it said: {err.strip()}")

    # --- a wrong password: the login refused, said without either password
    wrong = "Wrong-" + secrets.token_hex(8)
    os.makedirs(f"{work}/wrong")
    env = dict(pulse_env, KORVEL_HEADLESS="1", KORVEL_JOURNAL=f"{work}/wrong/j.csv",
               XDG_CONFIG_HOME=f"{work}/no-config", KORVEL_AUDIO="rx.monitor",
               KORVEL_STREAM=f"icecast://source:{wrong}@127.0.0.1:{port}{MOUNT}")
    korvel = e2e.start([f"{e2e.BUILD}/ft736r-sim", "--band", "band.txt", "--", f"{e2e.BUILD}/korvel",
                        "plan.dat/1"], cwd=work, env=env, stdout=subprocess.DEVNULL,
                       stderr=open(f"{work}/wrong/err", "w"))
    e2e.until("the refused login in the journal", lambda: os.path.exists(f"{work}/wrong/j.csv") and any(
        ",stream,,,stream login refused," in r for r in open(f"{work}/wrong/j.csv")), 15)
    korvel.terminate()
    korvel.wait(timeout=20)
    said = open(f"{work}/wrong/err").read() + open(f"{work}/wrong/j.csv").read()
    if wrong in said or password in said:
        e2e.fail("a password is in what korvel wrote with the wrong one")
    print("a wrong password: the journal says stream login refused")


if __name__ == "__main__":
    e2e.run(main)
