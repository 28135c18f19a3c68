#!/usr/bin/python3
"""Figures of korvel-report --serve under load. Prints figures and checks nothing.

  bench/serve_streams.py [BUILD_DIR] [STREAMS] [SLOWLORIS] [ROUNDS]   (defaults: build, 1000, 200, 5)

One server follows a journal of 500 frequencies. STREAMS /events streams are
opened and held, and SLOWLORIS sockets send one header byte a second (a cut
one dials again at once), all from loopback addresses 127.0.2.x to 127.0.4.x
(as many phones, each within the default --per-address). Then, ROUNDS times:
100 GET / and 100 GET /state.json, one at a time, each on a connection of its
own (median, p99, worst), 4 s apart, and a hit appended to the journal, timed until
every stream has said the new version (and, apart, until /state.json
showed it: what the journal's follower takes before the streams are told). RSS: the server's before the streams,
with them, and per stream.
"""
import os
import re
import resource
import selectors
import socket
import statistics
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import e2e_support as e2e  # noqa: E402
from e2e_support import JOURNAL_HEADER, free_port, wait_port  # noqa: E402

build = e2e.BUILD
n_streams = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
n_slow = int(sys.argv[3]) if len(sys.argv) > 3 else 200
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
RUN_ID = "00000000000000f1"
GET_TIMEOUT = 10


def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p / 100 * len(v)))]


def hit(khz, n):
    return (f"hit,2026-12-24T20:{n // 60 % 60:02d}:{n % 60:02d}+01:00,,,,,,,,,,{khz / 1000:.3f},{khz},40,1,,,,,,"
            f"{RUN_ID}\n")


def connect(port, source):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(GET_TIMEOUT)
    s.connect(("127.0.0.1", port))
    return s


def get(port, path, source):
    """Seconds for one GET on a connection of its own, or None when it failed or timed out."""
    t0 = time.perf_counter()
    try:
        with connect(port, source) as s:
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n".encode())
            data = b""
            while chunk := s.recv(65536):
                data += chunk
    except OSError:
        return None
    return time.perf_counter() - t0 if data.startswith(b"HTTP/1.1 200") else None


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def version(port):
    with connect(port, "127.0.0.1") as s:
        s.sendall(b"GET /state.json HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    return int(re.search(rb'"version":(\d+)', data).group(1))


class Slowloris(threading.Thread):
    """n sockets, one header byte a second each; a socket the server cuts dials again."""

    HEAD = b"GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + b"a" * 4000

    def __init__(self, port, n):
        super().__init__(daemon=True)
        self.port, self.n, self.stop, self.cut = port, n, threading.Event(), 0
        self.socks = [self.dial(i) for i in range(n)]

    def dial(self, i):
        s = connect(self.port, f"127.0.4.{1 + i % 100}")
        s.setblocking(False)
        return [s, 0]

    def run(self):
        while not self.stop.wait(1):
            for i, entry in enumerate(self.socks):
                s, at = entry
                try:
                    s.send(self.HEAD[at:at + 1])
                    entry[1] += 1
                    if s.recv(4096) == b"":
                        raise ConnectionResetError
                except BlockingIOError:
                    pass
                except OSError:
                    s.close()
                    self.cut += 1
                    try:
                        self.socks[i] = self.dial(i)
                    except OSError:
                        pass


def main(work):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    journal = f"{work}/j.csv"
    with open(journal, "w") as f:
        f.write(JOURNAL_HEADER + "\n")
        f.write(f"run,2026-12-24T20:00:00+01:00,1.7.0,COM1=,144.000,148.000,25,,161,FM,100,,,,,,,,,,{RUN_ID}\n")
        for i in range(500):
            f.write(hit(144000 + 5 * i, i))
    port = free_port()
    server = e2e.start([f"{build}/korvel-report", "--serve", str(port), journal], stderr=subprocess.DEVNULL)
    wait_port(port)
    time.sleep(1)
    get(port, "/state.json", "127.0.0.1")
    rss_before = rss_kb(server.pid)

    sel = selectors.DefaultSelector()
    opened = time.perf_counter()
    for n in range(n_streams):
        try:
            s = connect(port, f"127.0.2.{1 + n % 100}")
            s.sendall(b"GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n")
            s.setblocking(False)
            sel.register(s, selectors.EVENT_READ, bytearray())
        except OSError as e:
            print(f"stream {n}: {e}")
            break

    def drain(until_fn, secs):
        end = time.time() + secs
        while time.time() < end and not until_fn():
            for key, _ in sel.select(0.05):
                try:
                    chunk = key.fileobj.recv(65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    sel.unregister(key.fileobj)
                    continue
                key.data.extend(chunk)

    streams = lambda: list(sel.get_map().values())  # noqa: E731
    drain(lambda: all(b"data: " in k.data for k in streams()), 60)
    said = sum(b"data: " in k.data for k in streams())
    print(f"streams: {len(streams())} open, {said} said their first update "
          f"{time.perf_counter() - opened:.2f} s after the first was opened")
    rss_streams = rss_kb(server.pid)
    slow = Slowloris(port, n_slow)
    slow.start()
    time.sleep(2)

    lat = {"/": [], "/state.json": []}
    failed = {"/": 0, "/state.json": 0}
    reach = []
    khz = 146000
    for r in range(rounds):
        time.sleep(4)  # the load lasts past the 10 s a head may take: slowloris sockets are cut meanwhile
        for path in lat:
            for i in range(100):
                t = get(port, path, f"127.0.3.{1 + i % 100}")
                if t is None:
                    failed[path] += 1
                else:
                    lat[path].append(t * 1000)
        before = version(port)
        for k in streams():
            k.data.clear()

        def newer():
            return all(any(int(v) > before for v in re.findall(rb"data: (\d+)\n", k.data)) for k in streams())
        seen = []  # when /state.json first showed the hit: the follower's part

        def model_then_streams():
            if not seen and version(port) > before:
                seen.append(time.perf_counter() - t0)
            return bool(seen) and newer()
        t0 = time.perf_counter()
        with open(journal, "a") as f:
            f.write(hit(khz + r * 5, 600 + r))
        drain(model_then_streams, 30)
        done = time.perf_counter() - t0
        reach.append((done, seen[0]) if newer() and seen else None)
    rss_load = rss_kb(server.pid)
    slow.stop.set()
    slow.join()

    print(f"load: {len(streams())} streams, {n_slow} slowloris sockets "
          f"({slow.cut} cut by the server and dialled again), {rounds} rounds")
    for path, v in lat.items():
        if v:
            print(f"GET {path:12s} {len(v)} answered, {failed[path]} failed: median {statistics.median(v):.2f} ms, "
                  f"p99 {pct(v, 99):.2f} ms, min {min(v):.2f}, max {max(v):.2f} ms")
        else:
            print(f"GET {path:12s} none answered ({failed[path]} failed)")
    got = [x for x in reach if x is not None]
    print("a new hit to every stream: " + ", ".join("never" if x is None else f"{x[0] * 1000:.0f} ms" for x in reach)
          + (f" (median {statistics.median(x[0] for x in got) * 1000:.0f} ms)" if got else ""))
    print("  of which the journal to /state.json (the follower's poll): "
          + ", ".join(f"{x[1] * 1000:.0f}" for x in got) + " ms; /state.json to every stream: "
          + ", ".join(f"{(x[0] - x[1]) * 1000:.0f}" for x in got) + " ms")
    per = (rss_streams - rss_before) / max(1, len(streams()))
    print(f"RSS: {rss_before} kB idle, {rss_streams} kB with the streams ({per:.1f} kB a stream), "
          f"{rss_load} kB at the end of the load")
    e2e.terminate_all()


if __name__ == "__main__":
    e2e.run(main)
