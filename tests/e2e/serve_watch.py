#!/usr/bin/python3
"""korvel-report --serve told by inotify, not by a poll: with the slow
re-check set to a minute (KORVEL_SERVE_RECHECK_MS), a hit appended to a
followed journal reaches an open /events stream within a second, each time;
a journal that is not there when the server starts is shown once it is
renamed into place, and one renamed over is read again and followed on.
SIGTERM still ends the server at once, though its follower waits a minute.

  tests/e2e/serve_watch.py BUILD_DIR
"""
import json
import os
import re
import signal
import socket
import subprocess
import sys
import time
import urllib.request

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
from e2e_support import JOURNAL_HEADER, fail, free_port, until  # noqa: E402

build = e2e.BUILD
SOON = 1.0  # seconds: far less than the minute's re-check, far more than inotify takes


def journal(run_id, khz_list):
    lines = [JOURNAL_HEADER, f"run,2026-12-24T20:00:00+01:00,1.7.0,COM1=,144.000,148.000,25,,161,FM,100,"
             f",,,,,,,,,{run_id}"]
    lines += [hit(run_id, khz, i) for i, khz in enumerate(khz_list)]
    return "\n".join(lines) + "\n"


def hit(run_id, khz, n):
    return f"hit,2026-12-24T20:01:{n % 60:02d}+01:00,,,,,,,,,,{khz / 1000:.3f},{khz},40,1,,,,,,{run_id}"


def state(port, station):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/state.json?station={station}", timeout=5) as r:
        return json.load(r)


def khz_of(port, station):
    s = state(port, station)
    return sorted(row[0] for row in s["rows"]) if s.get("station") == station else None


class Stream:
    def __init__(self, port):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.s.sendall(b"GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n")
        self.data = b""
        self.seen = self.next_version(5)

    def next_version(self, secs):
        """The first version newer than the last seen to arrive within secs, or None."""
        end = time.time() + secs
        last = getattr(self, "seen", 0)
        while time.time() < end:
            newer = [int(v) for v in re.findall(rb"data: (\d+)\n", self.data) if int(v) > last]
            if newer:
                self.data = b""
                return max(newer)
            self.s.settimeout(max(0.01, end - time.time()))
            try:
                chunk = self.s.recv(4096)
            except socket.timeout:
                break
            if not chunk:
                fail("the stream ended")
            self.data += chunk
        return None


def main(work):
    path = f"{work}/watched.csv"
    later = f"{work}/later.csv"  # not there when the server starts
    with open(path, "w") as f:
        f.write(journal("00000000000000d1", [144000]))
    port = free_port()
    env = dict(os.environ, KORVEL_SERVE_RECHECK_MS="60000")
    server = e2e.start([f"{build}/korvel-report", "--serve", str(port), path, later],
                       env=env, stderr=subprocess.DEVNULL)
    until("the first journal", lambda: (khz_of(port, "watched") == ["144.000"], None), 10)
    stream = Stream(port)

    # Each append, not only the first: a poll a minute apart would miss all but one.
    for n in range(5):
        with open(path, "a") as f:
            f.write(hit("00000000000000d1", 145000 + 25 * n, n + 1) + "\n")
        t = time.time()
        v = stream.next_version(SOON)
        if v is None:
            fail(f"append {n + 1}: no update on the stream within {SOON} s")
        stream.seen = v
        if f"{(145000 + 25 * n) / 1000:.3f}" not in khz_of(port, "watched"):
            fail(f"append {n + 1}: the update came but the hit is not in /state.json")
        print(f"serve_watch: append {n + 1} on the stream after {(time.time() - t) * 1000:.1f} ms")

    # The journal not there yet, renamed into place; then the first one renamed over.
    for name, target, khz in (("later", later, 432100), ("watched", path, 146500)):
        with open(f"{work}/next.tmp", "w") as f:
            f.write(journal("00000000000000d2", [khz]))
        os.rename(f"{work}/next.tmp", target)
        until(f"{name}: the journal renamed into place", lambda: (khz_of(port, name) == [f"{khz / 1000:.3f}"],
                                                                  khz_of(port, name)), SOON)
        stream.seen = stream.next_version(SOON) or stream.seen
        with open(target, "a") as f:
            f.write(hit("00000000000000d2", khz + 5, 30) + "\n")
        until(f"{name}: a hit appended to the journal renamed in",
              lambda: (f"{(khz + 5) / 1000:.3f}" in (khz_of(port, name) or []), khz_of(port, name)), SOON)

    t = time.time()
    server.send_signal(signal.SIGTERM)
    try:
        code = server.wait(timeout=5)
    except subprocess.TimeoutExpired:
        fail("SIGTERM did not end the server within 5 s")
    if code != 0:
        fail(f"the server ended with status {code}")
    print(f"serve_watch: ended {(time.time() - t) * 1000:.0f} ms after SIGTERM; ok")


if __name__ == "__main__":
    e2e.run(main)
