#!/usr/bin/python3
"""The live stream's latency against a private icecast2 and PulseAudio.
Prints figures and checks nothing.

  bench/stream_latency.py [BUILD_DIR] [TRANSMISSIONS]      (defaults: build, 20)

ft736r-sim keys one station 1 s in every 4 (its speaker plays into a null
sink whose monitor korvel records), korvel scans it with three other
frequencies (dwell 100 ms, hold 0.5 s) and streams to Icecast; a client
reading the mount times each Ogg page as it arrives. For each transmission:
- from the key-up (the simulator's clock, from its frame log) to the first
  page of sound of its link at the client (the headers come first);
- from the squelch query that answered open (the scan's hit) to the same page.
Beside it, on a simulator and sink of its own, the same scan with audio on
and no stream: the step period of each, side by side.
"""
import os
import secrets
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # the imports leave no __pycache__ in the source tree
from bench_support import free_port, pct, start, start_pulse, step_periods, stop_all  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_support import icecast_config  # noqa: E402  the one configuration the test uses too

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
wanted = int(sys.argv[2]) if len(sys.argv) > 2 else 20
work = tempfile.mkdtemp(prefix="korvel-stream-bench-")
ON, OFF = 1, 3


class Client(threading.Thread):
    """Reads the mount (again whenever it is not there); the arrival time of
    the first page of sound of each link (the page after its two headers)."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.sound_starts = []
        self.stopping = False

    def run(self):
        while not self.stopping:
            try:
                self.read()
            except OSError:
                pass
            time.sleep(0.01)

    def read(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=2) as s:
            s.sendall(b"GET /scanner HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
            buf = b""
            while b"\r\n\r\n" not in buf:
                d = s.recv(4096)
                if not d:
                    return
                buf += d
            head, buf = buf.split(b"\r\n\r\n", 1)
            if b" 200 " not in head.split(b"\r\n")[0] + b" ":
                return
            page_in_link = None
            s.settimeout(0.5)
            while not self.stopping:
                while len(buf) >= 27:
                    n = buf[26]
                    if len(buf) < 27 + n:
                        break
                    size = 27 + n + sum(buf[27:27 + n])
                    if len(buf) < size:
                        break
                    if buf[5] & 2:
                        page_in_link = 0
                    elif page_in_link is not None:
                        page_in_link += 1
                        if page_in_link == 2:
                            self.sound_starts.append(time.time())
                    buf = buf[size:]
                try:
                    d = s.recv(65536)
                except socket.timeout:
                    continue
                if not d:
                    return
                buf += d


class FrameLog(threading.Thread):
    """Follows the simulator's frame log: the wall time of its clock's zero
    (the earliest a line could have been written) and the times of the
    squelch replies that answered open."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.zero = None
        self.opens = []  # simulator seconds
        self.stopping = False

    def run(self):
        while not os.path.exists(self.path) and not self.stopping:
            time.sleep(0.001)
        with open(self.path) as f:
            part = ""
            while not self.stopping:
                line = f.readline()
                if not line:
                    time.sleep(0.001)
                    continue
                part += line
                if not part.endswith("\n"):
                    continue
                now = time.time()
                t = float(part.split()[0])
                self.zero = now - t if self.zero is None else min(self.zero, now - t)
                if "reply squelch open" in part:
                    self.opens.append(t)
                part = ""


def main():
    for tool in ("pulseaudio", "icecast2"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (Debian packages pulseaudio, icecast2)")
    try:
        env = start_pulse(work, ["rx", "rx_off"])
        port = free_port()
        password = secrets.token_hex(8)
        with open(f"{work}/icecast.xml", "w") as f:
            f.write(icecast_config(port, password, source_timeout=3600, burst_size=0))
        start(["icecast2", "-c", f"{work}/icecast.xml"], stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL)
        time.sleep(1)
        with open(f"{work}/band.txt", "w") as f:
            f.write(f"145.500 80 100 12.5 {ON}/{OFF}\n")
        with open(f"{work}/plan.dat", "w") as f:
            f.write("FM\r\n100\r\n145.400\r\n145.450\r\n145.500\r\n145.550\r\n")
        client = Client(port)
        client.start()
        log = FrameLog(f"{work}/frames.log")
        log.start()
        e = dict(env, KORVEL_HEADLESS="1", KORVEL_AUDIO="rx.monitor", KORVEL_HOLD="0.5",
                 KORVEL_JOURNAL=f"{work}/j.csv", XDG_CONFIG_HOME=f"{work}/no-config",
                 KORVEL_STREAM=f"icecast://source:{password}@127.0.0.1:{port}/scanner")
        korvel = start([f"{build}/ft736r-sim", "--band", "band.txt", "--audio", "rx", "--log",
                        f"{work}/frames.log", "--", f"{build}/korvel", "plan.dat/1"], cwd=work,
                       env=e, stdout=subprocess.DEVNULL, stderr=open(f"{work}/korvel.err", "w"))
        os.makedirs(f"{work}/off")
        off = dict(e, KORVEL_AUDIO="rx_off.monitor", KORVEL_JOURNAL=f"{work}/off/j.csv")
        del off["KORVEL_STREAM"]
        beside = start([f"{build}/ft736r-sim", "--band", "band.txt", "--audio", "rx_off", "--log",
                        f"{work}/off.log", "--", f"{build}/korvel", "plan.dat/1"], cwd=work,
                       env=off, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep((wanted + 3) * (ON + OFF))
        ended = time.time()
        for p in (korvel, beside):
            p.terminate()
            p.wait(timeout=20)
        client.stopping = log.stopping = True
        # Each key-up of the simulator's clock, its first open squelch and the first sound heard after it.
        key, hit = [], []
        missed = {}
        cycles = int((ended - log.zero) // (ON + OFF))  # the last whole cycle before the end
        for k in range(1, cycles):
            up = k * (ON + OFF)
            opened = [t for t in log.opens if up <= t < up + ON]
            heard = [a for a in client.sound_starts if a >= log.zero + up]
            if not opened:
                missed["no open squelch"] = missed.get("no open squelch", 0) + 1
                continue
            if not heard or heard[0] > log.zero + up + ON + OFF:
                missed["no sound heard"] = missed.get("no sound heard", 0) + 1
                continue
            key.append((heard[0] - (log.zero + up)) * 1000)
            hit.append((heard[0] - (log.zero + opened[0])) * 1000)
        key, hit = key[:wanted], hit[:wanted]
        if not key:
            sys.exit(f"no transmission heard: {open(f'{work}/korvel.err').read()}")
        for label, v in (("key-up to first sound at the client", key),
                         ("open squelch (the hit) to first sound at the client", hit)):
            print(f"{label}: median {statistics.median(v):.0f} ms, p90 {pct(v, 90):.0f} ms, "
                  f"max {max(v):.0f} ms ({len(v)} transmissions)")
        if missed:
            print(f"key-ups without a figure: {missed}")
        on, no = step_periods(f"{work}/frames.log"), step_periods(f"{work}/off.log")
        print(f"step period, stream on: median {statistics.median(on):.2f} ms, p99 {pct(on, 99):.2f} "
              f"ms ({len(on)} steps); stream off: median {statistics.median(no):.2f} ms, p99 "
              f"{pct(no, 99):.2f} ms ({len(no)} steps); on/off at the median "
              f"{statistics.median(on) / statistics.median(no):.4f}x (audio on in both)")
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
