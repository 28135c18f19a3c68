#!/usr/bin/python3
"""How fast korvel-report --serve tells its pages, and what a page costs it.
Prints figures and checks nothing.

  bench/serve_latency.py [BUILD_DIR] [APPENDS] [SECONDS]   (defaults: build, 40, 20)

One server follows a journal of 500 frequencies. Printed side by side:
- append to stream: with 1, 100 and 1000 /events streams open (loopback,
  127.0.2.x), APPENDS hits are appended one at a time, 50-150 ms apart; each
  is timed from the write() of its line to its update arriving at each stream
  (min, median, p99, max over every stream and append). Four processes read
  the streams (250 each with 1000): their own reading is in the figure.
- one page at 5 hits/s: a client that does what the page does (/events open,
  /state.json fetched on each update, one at a time, /picture.svg at most
  every 1.5 s) while SECONDS seconds of hits arrive 5 a second; the server's
  CPU (user + system) as a share of one core, beside the same hits with no page.
- publish to stream: the same through a mosquitto (when installed) that
  korvel-report --serve mqtt://... subscribes to, from the send() of each
  message.
- peak memory: the server's VmHWM after 0, 1, 10, 100 and 1000 page loads (/, /state.json,
  /picture.svg and /events opened and closed, each on a connection of its own),
  taken first, before the 1000 streams raise it.
- first load: /, /state.json and /picture.svg one after another, each on a new
  connection, from the server and from python3 -m http.server serving the
  same bytes from files (the medians of 200 loads, alternating, and p90).
"""
import multiprocessing
import os
import random
import re
import resource
import select
import shutil
import socket
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import e2e_support as e2e  # noqa: E402
from e2e_support import JOURNAL_HEADER, free_port, wait_port  # noqa: E402

build = e2e.BUILD
appends = int(sys.argv[2]) if len(sys.argv) > 2 else 40
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20
RUN_ID = "00000000000000f2"
TIMEOUT = 10
VERSION = re.compile(rb"data: (\d+)\n")
_n = [0]


def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p / 100 * len(v)))]


def spread(values):
    return (f"min {min(values):.2f}, median {statistics.median(values):.2f}, p99 {pct(values, 99):.2f}, "
            f"max {max(values):.2f} ms")


def hit():
    _n[0] += 1
    n, khz = _n[0], 144000 + 5 * (_n[0] % 700)
    return (f"hit,2026-12-24T{20 + n // 3600 % 3:02d}:{n // 60 % 60:02d}:{n % 60:02d}+01:00,,,,,,,,,,"
            f"{khz / 1000:.3f},{khz},40,1,,,,,,{RUN_ID}\n").encode()


def get(port, path, source="127.0.0.1"):
    """The body of one GET on a connection of its own."""
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT, source_address=(source, 0)) as s:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: localhost\r\nAccept-Encoding: gzip, deflate, br\r\n"
                  "Connection: close\r\n\r\n".encode())
        data = bytearray()
        while chunk := s.recv(262144):
            data += chunk
    head, _, body = bytes(data).partition(b"\r\n\r\n")
    if not head.startswith((b"HTTP/1.1 200", b"HTTP/1.0 200")):
        raise OSError(f"GET {path}: {head[:40]!r}")
    return body


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(key + ":"))


class Streams:
    """n /events streams read by one epoll; the highest version each has said."""

    def __init__(self, port, n, first=1):
        self.ep = select.epoll()
        self.socks, self.buf, self.said = {}, {}, {}
        for i in range(n):
            s = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT,
                                         source_address=(f"127.0.2.{first + i % 100}", 0))
            s.sendall(b"GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n")
            s.setblocking(False)
            self.socks[s.fileno()], self.buf[s.fileno()], self.said[s.fileno()] = s, b"", 0
            self.ep.register(s.fileno(), select.EPOLLIN)
        self.read_until(lambda: all(v > 0 for v in self.said.values()), 60)

    def read_until(self, done, secs, on_said=None):
        end = time.perf_counter() + secs
        while not done() and time.perf_counter() < end:
            for fd, _ in self.ep.poll(0.05):
                try:
                    chunk = self.socks[fd].recv(65536)
                except BlockingIOError:
                    continue
                now = time.perf_counter()
                if not chunk:
                    raise OSError("a stream ended")
                data = self.buf[fd] + chunk
                cut = data.rfind(b"\n\n") + 2
                self.buf[fd] = data[cut:][-4096:]
                for v in VERSION.findall(data[:cut]):
                    if int(v) > self.said[fd]:
                        self.said[fd] = int(v)
                        if on_said:
                            on_said(fd, now)

    def close(self):
        for s in self.socks.values():
            s.close()
        self.ep.close()


def reader(port, n, first, conn):
    """A process of its own holding n streams: at each "arm" it notes what each
    has said, answers, and sends back when each said something newer."""
    streams = Streams(port, n, first)
    conn.send("ready")
    while conn.recv() == "arm":
        before, arrived = dict(streams.said), {}
        conn.send("armed")
        streams.read_until(lambda: len(arrived) == len(before), TIMEOUT,
                           lambda fd, now: arrived.setdefault(fd, now) if streams.said[fd] > before[fd] else None)
        conn.send((list(arrived.values()), len(before) - len(arrived)))
    streams.close()


def append_latency(port, send, n_streams):
    """Arrival times in ms after the write(), read by up to 4 processes (250
    streams each), so that the readers' own work weighs little."""
    per = [n_streams // 4 + (i < n_streams % 4) for i in range(4)] if n_streams >= 4 else [n_streams]
    workers = []
    for i, n in enumerate(x for x in per if x):
        parent, child = multiprocessing.Pipe()
        p = multiprocessing.Process(target=reader, args=(port, n, 1 + 25 * i, child), daemon=True)
        p.start()
        workers.append((p, parent))
    for _, conn in workers:
        conn.recv()
    times = []
    for _ in range(appends):
        time.sleep(random.uniform(0.05, 0.15))
        for _, conn in workers:
            conn.send("arm")
        for _, conn in workers:
            conn.recv()
        t0 = send()
        for _, conn in workers:
            arrived, missed = conn.recv()
            times += [(t - t0) * 1000 for t in arrived] + [TIMEOUT * 1000.0] * missed  # never: the time-out
    for p, conn in workers:
        conn.send("stop")
        p.join()
    return times


class Broker:
    """A bare MQTT 3.1.1 publisher (QoS 0) on one socket: the time is taken at
    the send() of each PUBLISH, as a journal's at its write()."""

    def __init__(self, port):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        body = b"\x00\x04MQTT\x04\x02\x00\x3c" + self.text(b"serve-latency")
        self.s.sendall(b"\x10" + self.length(len(body)) + body)
        if self.s.recv(4)[:1] != b"\x20":
            raise OSError("no CONNACK")

    @staticmethod
    def text(b):
        return len(b).to_bytes(2, "big") + b

    @staticmethod
    def length(n):
        out = b""
        while True:
            n, digit = n // 128, n % 128
            out += bytes([digit | (128 if n else 0)])
            if not n:
                return out

    def send(self):
        n = _n[0] = _n[0] + 1
        record = (f'{{"record":"hit","time":"2026-12-24T20:{n // 60 % 60:02d}:{n % 60:02d}+01:00",'
                  f'"frequency_mhz":"145.{n % 1000:03d}","frequency_khz":{145000 + n % 1000},"smeter":40,'
                  f'"pass":1,"run_id":"{RUN_ID}","station":"air"}}').encode()
        body = self.text(b"bench/air/hit") + record
        packet = b"\x30" + self.length(len(body)) + body
        t0 = time.perf_counter()
        self.s.sendall(packet)
        return t0


def hits_for(journal_fd, secs, rate, also=None):
    """Hits `rate` a second for `secs`; also() called in between (the page's part)."""
    end = time.perf_counter() + secs
    due = time.perf_counter()
    while time.perf_counter() < end:
        if time.perf_counter() >= due:
            os.write(journal_fd, hit())
            due += 1 / rate
        if also:
            also(max(0.0, due - time.perf_counter()))
        else:
            time.sleep(max(0.0, due - time.perf_counter()))


class Page:
    """What the page asks for: its stream, /state.json on each update (one at a
    time), the picture at most every 1.5 s."""

    def __init__(self, port):
        self.port = port
        get(port, "/")
        self.streams = Streams(port, 1)
        self.seen = next(iter(self.streams.said.values()))
        self.picture_at = 0.0
        self.fetch()

    def fetch(self):
        get(self.port, "/state.json?station=")
        if time.perf_counter() - self.picture_at >= 1.5:
            self.picture_at = time.perf_counter()
            get(self.port, f"/picture.svg?station=&v={self.seen}")

    def wait(self, secs):
        fd = next(iter(self.streams.said))
        self.streams.read_until(lambda: self.streams.said[fd] > self.seen, secs)
        if self.streams.said[fd] > self.seen:
            self.seen = self.streams.said[fd]
            self.fetch()


def page_cpu(port, pid, journal_fd):
    t0, c0 = time.perf_counter(), cpu_seconds(pid)
    hits_for(journal_fd, seconds, 5)
    quiet = (cpu_seconds(pid) - c0) / (time.perf_counter() - t0) * 100
    page = Page(port)
    t0, c0 = time.perf_counter(), cpu_seconds(pid)
    hits_for(journal_fd, seconds, 5, page.wait)
    with_page = (cpu_seconds(pid) - c0) / (time.perf_counter() - t0) * 100
    page.streams.close()
    return quiet, with_page


def page_load(port, n):
    """One page load from 127.0.5.x: a closed stream holds its address's slot
    until the server notices, within a second."""
    source = f"127.0.5.{1 + n % 200}"
    get(port, "/", source)
    get(port, "/state.json?station=", source)
    get(port, "/picture.svg?station=&v=1", source)
    Streams(port, 1, 101 + n % 100).close()


def first_loads(port, work, rounds=200):
    paths = ["/", "/state.json", "/picture.svg"]
    static = f"{work}/static"
    os.makedirs(static)
    for p, name in zip(paths, ["index.html", "state.json", "picture.svg"]):
        with open(f"{static}/{name}", "wb") as f:
            f.write(get(port, p))
    sport = free_port()
    e2e.start([sys.executable, "-m", "http.server", "-b", "127.0.0.1", "-d", static, str(sport)],
              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_port(sport)
    sizes = [os.path.getsize(f"{static}/{n}") for n in os.listdir(static)]
    ours, theirs = [], []
    for _ in range(rounds):
        for who, p, out in ((port, paths, ours), (sport, paths, theirs)):
            t0 = time.perf_counter()
            for path in p:
                get(who, path)
            out.append((time.perf_counter() - t0) * 1000)
    return ours, theirs, sum(sizes)


def main(work):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    journal = f"{work}/j.csv"
    with open(journal, "w") as f:
        f.write(JOURNAL_HEADER + "\n")
        f.write(f"run,2026-12-24T20:00:00+01:00,1.7.0,COM1=,144.000,148.000,25,,161,FM,100,,,,,,,,,,{RUN_ID}\n")
        for _ in range(500):
            f.write(hit().decode())
    port = free_port()
    server = e2e.start([f"{build}/korvel-report", "--serve", str(port), journal], stderr=subprocess.DEVNULL)
    wait_port(port)
    time.sleep(1)
    journal_fd = os.open(journal, os.O_WRONLY | os.O_APPEND)
    with open("/proc/loadavg") as f:
        print(f"load average before: {' '.join(f.read().split()[:3])}")

    hwm = [status_kb(server.pid, "VmHWM")]
    t0 = time.perf_counter()
    for count in (1, 9, 90, 900):
        for n in range(count):
            page_load(port, n)
        hwm.append(status_kb(server.pid, "VmHWM"))
    rate = 1000 / (time.perf_counter() - t0)
    time.sleep(2)  # the closed streams noticed
    print(f"peak RSS (VmHWM): {hwm[0]} kB before page loads, {hwm[1]} kB after 1, {hwm[2]} kB after 10, "
          f"{hwm[3]} kB after 100, {hwm[4]} kB after 1000 ({rate:.0f} loads/s); RSS 2 s later "
          f"{status_kb(server.pid, 'VmRSS')} kB")

    def append():
        line = hit()
        t0 = time.perf_counter()
        os.write(journal_fd, line)
        return t0
    for n in (1, 100, 1000):
        t = append_latency(port, append, n)
        print(f"append to stream, {n:4d} streams, {appends} appends ({len(t)} arrivals): {spread(t)}")
    if shutil.which("mosquitto"):
        mport = e2e.start_mosquitto(work)
        bport = free_port()
        bserver = e2e.start([f"{build}/korvel-report", "--serve", str(bport), f"mqtt://127.0.0.1:{mport}/bench"],
                            stderr=subprocess.DEVNULL)
        wait_port(bport)
        time.sleep(0.5)  # subscribed
        broker = Broker(mport)
        for n in (1, 100, 1000):
            t = append_latency(bport, broker.send, n)
            print(f"publish to stream, {n:4d} streams, {appends} messages ({len(t)} arrivals): {spread(t)}")
        broker.s.close()
        bserver.terminate()
        bserver.wait(10)

    quiet, with_page = page_cpu(port, server.pid, journal_fd)
    print(f"CPU at 5 hits/s for {seconds:.0f} s: {quiet:.2f} % of a core without a page, "
          f"{with_page:.2f} % with one page (the page's part {with_page - quiet:.2f} %)")

    ours, theirs, size = first_loads(port, work)
    print(f"first load ({size} bytes in 3 requests), 200 each: korvel-report median {statistics.median(ours):.2f} ms "
          f"(p90 {pct(ours, 90):.2f}), python3 -m http.server median {statistics.median(theirs):.2f} ms "
          f"(p90 {pct(theirs, 90):.2f}): {statistics.median(ours) / statistics.median(theirs):.2f}x")
    with open("/proc/loadavg") as f:
        print(f"load average after: {' '.join(f.read().split()[:3])}")
    os.close(journal_fd)
    e2e.terminate_all()


if __name__ == "__main__":
    e2e.run(main)
