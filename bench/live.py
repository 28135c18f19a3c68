#!/usr/bin/python3
"""Figures of the live outputs. Prints figures and checks nothing.

  bench/live.py [BUILD_DIR] [SECONDS]      (defaults: build, 60)

- the step period with mqtt on against off, in one run: two korvels side by
  side, each on its own ft736r-sim with every frequency active (a hit, so a
  record to publish, at every step), one publishing to a real mosquitto;
  the median and p99 of each from the simulators' frame logs;
- publish latency: from the moment a hit record is in the journal file to the
  moment mosquitto_sub hands it on (median, p99);
- the page's time to show a hit: headless Chromium on korvel-report --serve,
  a hit appended to the journal, until its row is in the table (20 times);
- korvel-report --serve memory (VmHWM) after following a journal of 10^6 hits;
- korvel-report --serve on the broker memory (VmRSS) as 111 000 made-up
  stations publish a hit each: the stations kept and dropped.
"""
import json
import os
import signal
import socket
import struct
import statistics
import subprocess
import sys
import threading
import time
import urllib.request

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import e2e_support as e2e  # noqa: E402
from e2e_support import free_port, start, wait_port  # noqa: E402

from bench_support import pct, step_periods  # noqa: E402

build = e2e.BUILD
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60


def steps_and_latency(work, mport):
    with open(f"{work}/band.txt", "w") as f:
        for mhz in ("145.100", "145.125", "145.150", "145.175"):
            f.write(f"{mhz}   60   100   0\n")
    with open(f"{work}/plan.dat", "w") as f:
        f.write("FM\r\n100\r\n145.100\r\n145.125\r\n145.150\r\n145.175\r\n")
    sub = start(["mosquitto_sub", "-p", str(mport), "-q", "1", "-t", "korvel/on/hit"],
                stdout=subprocess.PIPE, text=True, bufsize=1)
    time.sleep(0.5)
    arrived = {}

    def read_sub():
        for line in sub.stdout:
            arrived.setdefault(line.strip(), time.time())

    threading.Thread(target=read_sub, daemon=True).start()
    runs = {}
    for name, mqtt in (("off", ""), ("on", f"mqtt://127.0.0.1:{mport}")):
        env = dict(os.environ, KORVEL_HEADLESS="1", KORVEL_JOURNAL=f"{work}/{name}.jsonl",
                   KORVEL_STATION=name)
        if mqtt:
            env["KORVEL_MQTT"] = mqtt
        runs[name] = start([f"{build}/ft736r-sim", "--band", f"{work}/band.txt", "--log",
                            f"{work}/{name}.log", "--", f"{build}/korvel", "plan.dat/1"], cwd=work,
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The moment each journal line of the publishing run appears in its file.
    written = {}
    end = time.time() + seconds
    offset = 0
    partial = ""
    while time.time() < end:
        try:
            with open(f"{work}/on.jsonl") as f:
                f.seek(offset)
                data = f.read()
                offset = f.tell()
        except FileNotFoundError:
            data = ""
        now = time.time()
        partial += data
        *lines, partial = partial.split("\n")
        for l in lines:
            if '"record":"hit"' in l:
                written.setdefault(l, now)
        time.sleep(0.001)
    for p in runs.values():
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=20)
    time.sleep(1)
    off, on = step_periods(f"{work}/off.log"), step_periods(f"{work}/on.log")
    print(f"step period, mqtt off: median {statistics.median(off):.2f} ms, p99 {pct(off, 99):.2f} ms "
          f"({len(off)} steps)")
    print(f"step period, mqtt on:  median {statistics.median(on):.2f} ms, p99 {pct(on, 99):.2f} ms "
          f"({len(on)} steps); on/off at the median {statistics.median(on) / statistics.median(off):.4f}x")
    lat = [(arrived[l] - t) * 1000 for l, t in written.items() if l in arrived]
    print(f"publish latency, journal line to mosquitto_sub: median {statistics.median(lat):.2f} ms, "
          f"p99 {pct(lat, 99):.2f} ms ({len(lat)} of {len(written)} hits matched)")


def page_time(work):
    j = f"{work}/page.jsonl"
    rid = "00000000000000aa"
    with open(j, "w") as f:
        f.write(json.dumps({"record": "run", "time": "2026-12-24T22:00:00+01:00", "version": "1.7.0",
                            "port": "COM1=x", "start_mhz": 144.0, "stop_mhz": 146.0, "step_khz": 25,
                            "count": 81, "mode": "FM", "dwell_ms": 100, "run_id": rid,
                            "station": "page"}) + "\n")
    port = free_port()
    server = start([f"{build}/korvel-report", "--serve", str(port), j], stderr=subprocess.DEVNULL)
    wait_port(port)
    times = []
    with e2e.chromium() as d:
        d.get(f"http://127.0.0.1:{port}/")
        time.sleep(2)
        for i in range(20):
            khz = 144000 + 25 * i
            t0 = time.time()
            with open(j, "a") as f:
                f.write(json.dumps({"record": "hit", "time": "2026-12-24T22:00:01+01:00",
                                    "frequency_mhz": f"{khz / 1000:.3f}", "frequency_khz": khz,
                                    "smeter": 50, "pass": 1, "run_id": rid, "station": "page"}) + "\n")
            want = f"{khz / 1000:.3f}"
            while not d.execute_script(
                    "return [...document.querySelectorAll('#log tbody tr')].some(r => r.dataset.mhz === arguments[0])",
                    want):
                time.sleep(0.005)
            times.append((time.time() - t0) * 1000)
            time.sleep(0.3)
    server.send_signal(signal.SIGTERM)
    server.wait(timeout=10)
    print(f"page time to show a hit: median {statistics.median(times):.0f} ms, max {max(times):.0f} ms "
          f"(20 hits)")


def serve_memory(work, n=1_000_000):
    j = f"{work}/big.csv"
    rid = "00000000c0ffee01"
    with open(j, "w") as f:
        f.write("record,time,version,port,start_mhz,stop_mhz,step_khz,scan_file,count,mode,dwell_ms,"
                "frequency_mhz,frequency_khz,smeter,pass,action,ended,code,message,lost,run_id\n")
        f.write(f"run,2026-12-24T22:00:00+01:00,1.7.0,COM1=/dev/ttyUSB0,144.000,148.975,25,,200,FM,100,,,,,,,,,,{rid}\n")
        for i in range(n):
            s = i // 50
            k = (i * 7919) % 200
            secs = 22 * 3600 + s
            day = 24 + secs // 86400
            secs %= 86400
            khz = 144000 + 25 * k
            f.write(f"hit,2026-12-{day:02d}T{secs // 3600:02d}:{secs // 60 % 60:02d}:{secs % 60:02d}+01:00,"
                    f",,,,,,,,,{khz / 1000:.3f},{khz},{20 + i % 61},{1 + i // 200},,,,,,{rid}\n")
    port = free_port()
    t0 = time.time()
    server = start([f"{build}/korvel-report", "--serve", str(port), j], stderr=subprocess.DEVNULL)
    wait_port(port)
    while True:
        s = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/state.json", timeout=30))
        if s.get("hits") == n:
            break
        time.sleep(0.2)
    took = time.time() - t0
    svg = urllib.request.urlopen(f"http://127.0.0.1:{port}/picture.svg", timeout=60).read()
    status = open(f"/proc/{server.pid}/status").read()
    hwm = [l for l in status.splitlines() if l.startswith("VmHWM")][0].split()[1]
    rss = [l for l in status.splitlines() if l.startswith("VmRSS")][0].split()[1]
    server.send_signal(signal.SIGTERM)
    server.wait(timeout=10)
    print(f"--serve following {n} hits ({os.path.getsize(j) // 1_000_000} MB): all read in {took:.1f} s, "
          f"peak RSS {int(hwm) // 1024} MB, RSS {int(rss) // 1024} MB after; picture {len(svg) // 1024} KB")


def mqtt_flood(mport, topics, payload):
    """Publishes payload to each topic, QoS 0 over one plain MQTT 3.1.1 connection."""
    def length(n):
        out = b""
        while True:
            b, n = n % 128, n // 128
            out += bytes([b | (0x80 if n else 0)])
            if not n:
                return out

    def packet(kind, body):
        return bytes([kind]) + length(len(body)) + body

    def text(t):
        t = t.encode()
        return struct.pack(">H", len(t)) + t

    with socket.create_connection(("127.0.0.1", mport), timeout=30) as c:
        c.sendall(packet(0x10, text("MQTT") + b"\x04\x02\x00\x3c" + text("bench-flood")))
        c.recv(4)  # CONNACK
        c.sendall(b"".join(packet(0x30, text(t) + payload) for t in topics))
        c.sendall(packet(0xE0, b""))  # DISCONNECT


def serve_stations(work, mport, n=111_000):
    port = free_port()
    server = start([f"{build}/korvel-report", "--serve", str(port), f"mqtt://127.0.0.1:{mport}/flood"],
                   stderr=subprocess.DEVNULL)
    wait_port(port)
    time.sleep(0.5)  # subscribed

    def rss():
        status = open(f"/proc/{server.pid}/status").read()
        return int([l for l in status.splitlines() if l.startswith("VmRSS")][0].split()[1]) // 1024

    before = rss()
    hit = json.dumps({"record": "hit", "time": "2026-12-24T22:00:01+01:00", "frequency_mhz": "145.500",
                      "frequency_khz": 145500, "smeter": 50, "pass": 1, "run_id": "00000000000000f1"}).encode()
    mqtt_flood(mport, (f"flood/made-up-{i:06d}/hit" for i in range(n)), hit)
    # The broker may drop QoS 0 messages to a subscriber behind: counted until no more come for 2 s.
    end = time.time() + 60
    arrived, still = -1, 0
    while time.time() < end and still < 10:
        s = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/state.json", timeout=30))
        now = len(s["stations"]) + s["dropped"]
        still = still + 1 if now == arrived else 0
        arrived = now
        time.sleep(0.2)
    print(f"--serve on a broker, {n} made-up stations a hit each ({arrived} reached it): RSS {before} MB "
          f"before, {rss()} MB after; {len(s['stations'])} stations kept, {s['dropped']} dropped")
    server.send_signal(signal.SIGTERM)
    server.wait(timeout=10)


def main(work):
    mport = e2e.start_mosquitto(work)
    steps_and_latency(work, mport)
    page_time(work)
    serve_memory(work)
    serve_stations(work, mport)


if __name__ == "__main__":
    e2e.run(main)
