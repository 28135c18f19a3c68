#!/usr/bin/python3
"""korvel-report --serve against clients that would stop a server with one
thread a connection, and against a hostile page: the real binary, raw
sockets from many loopback addresses (as many phones would come).

- 300 /events streams stay open while GET / and /state.json still answer,
  and a hit appended to the journal reaches every stream;
- 100 slowloris sockets (one header byte a second) do not hold up a GET,
  and each is cut once its head has taken too long;
- a request head of many header lines is answered 431 and the server's
  memory stays where it was;
- one address holds at most --per-address connections, and the streams
  of pages that went away free theirs within a second or two;
- only a Host that names this server is answered (DNS rebinding), and a
  loopback address spelled as a number binds loopback without the warning.

  tests/e2e/serve_hostile.py BUILD_DIR
"""
import os
import re
import selectors
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
from e2e_support import JOURNAL_HEADER, fail, free_port, until, wait_port  # noqa: E402

build = e2e.BUILD
RUN_ID = "00000000000000e1"
HEAD_TIME = 10  # seconds the server allows for a request head


def journal_text():
    return (JOURNAL_HEADER + "\n" + f"run,2026-12-24T20:00:00+01:00,1.7.0,COM1=,144.000,148.000,25,,161,FM,100,"
            f",,,,,,,,,{RUN_ID}\n")


def hit_line(khz, second):
    return f"hit,2026-12-24T20:00:{second:02d}+01:00,,,,,,,,,,{khz / 1000:.3f},{khz},40,1,,,,,,{RUN_ID}\n"


def client(port, n):
    """A connected socket from loopback address 127.0.1.(1 + n % 200)."""
    s = socket.socket()
    s.bind((f"127.0.1.{1 + n % 200}", 0))
    s.settimeout(10)
    s.connect(("127.0.0.1", port))
    return s


def get(port, path, host="localhost", source=0):
    """(status, seconds) of one GET, on a connection of its own."""
    t0 = time.time()
    with client(port, source) as s:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n".encode())
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    if not data:
        return None, time.time() - t0
    return int(data.split(b" ", 2)[1]), time.time() - t0


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def closed_by_server(s, secs):
    """True when the server ends the connection within secs."""
    s.settimeout(secs)
    try:
        while s.recv(4096):
            pass
        return True
    except (ConnectionResetError, BrokenPipeError):
        return True
    except socket.timeout:
        return False


def check_streams(port, journal):
    sel = selectors.DefaultSelector()
    streams = []
    for n in range(300):
        s = client(port, n)
        s.sendall(b"GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n")
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ, bytearray())
        streams.append(s)
    for path in ("/", "/state.json", "/picture.svg"):
        status, secs = get(port, path, source=250)
        if status != 200 or secs > 2:
            fail(f"GET {path} with 300 streams open: status {status} after {secs:.2f} s")
    before = version(port)
    with open(journal, "a") as f:
        f.write(hit_line(145500, 9))

    def newer(data):
        return any(int(v) > before for v in re.findall(rb"data: (\d+)\n", data))
    end = time.time() + 10
    while time.time() < end and not all(newer(key.data) for key in sel.get_map().values()):
        for key, _ in sel.select(0.2):
            chunk = key.fileobj.recv(65536)
            if not chunk:
                fail("a stream was closed by the server")
            key.data.extend(chunk)
    missing = sum(1 for key in sel.get_map().values() if not newer(key.data))
    if missing:
        fail(f"{missing} of 300 streams never saw the appended hit (version {before} before it)")
    for s in streams:
        s.close()
    print("serve_hostile: 300 streams open: GET answered, the hit reached every stream")


def check_slowloris(port):
    slow = []
    for n in range(100):
        s = client(port, n)
        s.sendall(b"G")
        slow.append(s)
    head = b"ET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + b"a" * 100
    t0 = time.time()
    for i in range(3):  # one byte a second each, while GETs are asked
        for s in slow:
            s.sendall(head[i:i + 1])
        status, secs = get(port, "/state.json", source=250)
        if status != 200 or secs > 2:
            fail(f"GET /state.json beside 100 slowloris sockets: status {status} after {secs:.2f} s")
        time.sleep(1)
    cut_at = {}
    i = 3
    while len(cut_at) < len(slow) and time.time() - t0 < HEAD_TIME + 5:
        for n, s in enumerate(slow):
            if n in cut_at:
                continue
            try:
                s.sendall(head[i:i + 1])
                s.setblocking(False)
                if s.recv(4096) == b"":
                    cut_at[n] = time.time() - t0
            except BlockingIOError:
                pass
            except OSError:
                cut_at[n] = time.time() - t0
        i += 1
        time.sleep(1)
    if len(cut_at) != len(slow):
        fail(f"only {len(cut_at)} of {len(slow)} slowloris sockets cut after {time.time() - t0:.0f} s")
    if min(cut_at.values()) < HEAD_TIME - 1:
        fail(f"a slowloris socket cut after {min(cut_at.values()):.1f} s, before its {HEAD_TIME} s")
    for s in slow:
        s.close()
    print(f"serve_hostile: 100 slowloris sockets: GET answered, cut after "
          f"{min(cut_at.values()):.1f}-{max(cut_at.values()):.1f} s")


def check_big_head(port, pid):
    before = rss_kb(pid)
    line = b"X-Pad: " + b"a" * 8000 + b"\r\n"
    for n in range(50):  # 50 times 1.6 MB of header lines offered
        with client(port, n) as s:
            s.sendall(b"GET / HTTP/1.1\r\nHost: localhost\r\n")
            try:
                for _ in range(200):
                    s.sendall(line)
            except OSError:
                pass  # the server stopped reading: it has answered
            answer = b""
            try:
                while chunk := s.recv(4096):
                    answer += chunk
            except OSError:
                pass
        if not answer.startswith(b"HTTP/1.1 431 "):
            fail(f"an oversized head got {answer[:60]!r}, not 431")
    grown = rss_kb(pid) - before
    if grown > 8 * 1024:
        fail(f"oversized heads grew the server by {grown} kB")
    status, _ = get(port, "/", source=250)
    if status != 200:
        fail(f"GET / after the oversized heads: {status}")
    print(f"serve_hostile: 50 oversized heads: 431 each, the server grew by {grown} kB")


def check_per_address(port):
    held = [client(port, 7) for _ in range(8)]
    time.sleep(0.3)
    extra = client(port, 7)
    extra.sendall(b"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n")
    if not closed_by_server(extra, 3):
        fail("a 9th connection from one address was served with --per-address 8")
    extra.close()
    status, _ = get(port, "/", source=8)
    if status != 200:
        fail(f"another address beside the full one: {status}")
    for s in held:
        s.close()
    print("serve_hostile: --per-address 8: the 9th connection of one address refused")


def check_dead_streams(port):
    """Streams whose pages went away free their address's connections within a second or two,
    not at their next keep-alive line (15 s)."""
    streams = []
    for _ in range(8):
        s = client(port, 10)
        s.sendall(b"GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n")
        got = b""
        while b"data: " not in got:
            chunk = s.recv(4096)  # the socket's 10 s time-out bounds the wait
            if not chunk:
                fail("a stream ended before its first update")
            got += chunk
        streams.append(s)
    status, _ = get(port, "/", source=10)
    if status is not None:
        fail(f"a 9th connection beside 8 streams of one address: {status}")
    for s in streams:
        s.close()
    t0 = time.time()
    until("the address's connections freed", lambda: get(port, "/", source=10)[0] == 200, 5)
    print(f"serve_hostile: 8 streams gone: their address served again after {time.time() - t0:.1f} s")


def check_hosts(port):
    cases = [  # (Host, status)
        ("localhost", 200), (f"localhost:{port}", 200), ("127.0.0.1", 200), (f"127.0.0.1:{port}", 200),
        (f"[::1]:{port}", 200), ("shack.example.org", 200), (f"Shack.Example.Org:{port}", 200),
        ("evil.example.com", 421), (f"rebound.attacker.test:{port}", 421),
        ("localhost.attacker.test", 421), ("shack.example.org.attacker.test", 421),
    ]
    for host, want in cases:
        for path in ("/", "/state.json", "/events"):
            if path == "/events" and want == 200:
                continue
            status, _ = get(port, path, host=host, source=9)
            if status != want:
                fail(f"Host {host!r} {path}: {status}, not {want}")
    print("serve_hostile: Host: this server's names answered, others 421")


def check_numeric_loopback(journal):
    port = free_port()
    err_path = journal + ".err"
    with open(err_path, "w") as err:
        p = e2e.start([f"{build}/korvel-report", "--serve", f"0x7f000001:{port}", journal], stderr=err)
    wait_port(port)
    status, _ = get(port, "/", host=f"0x7f000001:{port}")
    p.terminate()
    p.wait(timeout=10)
    with open(err_path) as f:
        err = f.read()
    if "warning" in err or status != 200:
        fail(f"0x7f000001: status {status}, standard error {err!r}")
    print("serve_hostile: 0x7f000001 binds loopback: no warning")


def main(work):
    if subprocess.run(["python3", "-c", "import socket; socket.socket().bind(('127.0.1.2', 0))"]).returncode:
        fail("cannot bind loopback addresses other than 127.0.0.1")
    journal = f"{work}/j.csv"
    with open(journal, "w") as f:
        f.write(journal_text() + hit_line(145100, 1))
    port = free_port()
    server = e2e.start([f"{build}/korvel-report", "--serve", "--host-name", "shack.example.org",
                        "--per-address", "8", str(port), journal], stderr=subprocess.DEVNULL)
    wait_port(port)
    until("the journal read", lambda: b'"hits":1' in urlopen_state(port), 10)
    check_hosts(port)
    check_per_address(port)
    check_dead_streams(port)
    check_streams(port, journal)
    check_slowloris(port)
    check_big_head(port, server.pid)
    check_numeric_loopback(journal)
    e2e.terminate_all()
    if server.returncode != 0:
        fail(f"the server ended with status {server.returncode}")
    print("serve_hostile: ok")


def version(port):
    return int(re.search(rb'"version":(\d+)', urlopen_state(port)).group(1))


def urlopen_state(port):
    with client(port, 250) as s:
        s.sendall(b"GET /state.json HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    return data


if __name__ == "__main__":
    e2e.run(main)
