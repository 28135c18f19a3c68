#!/usr/bin/python3
"""korvel-report --serve following journals that change under it, as a user's
rotation, copy or editor changes them: renamed over, truncated, rewritten in
place longer than before, removed and written again, and a journal that does
not exist yet when the server starts. The real binary is asked for
/state.json (no browser): after each change the station shows the new
journal's rows and hits only, and a warning says the file was read again.

  tests/e2e/serve_follow.py BUILD_DIR
"""
import json
import os
import signal
import subprocess
import sys
import time
import urllib.request

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
from e2e_support import JOURNAL_HEADER, fail, free_port, until  # noqa: E402

build = e2e.BUILD


def journal(run_id, khz_list, hour):
    """A CSV journal as korvel writes it: header, run, one hit a frequency."""
    lines = [JOURNAL_HEADER, f"run,2026-12-24T{hour:02d}:00:00+01:00,1.7.0,COM1=,144.000,148.000,25,,161,FM,100,"
             f",,,,,,,,,{run_id}"]
    for i, khz in enumerate(khz_list):
        lines.append(f"hit,2026-12-24T{hour:02d}:00:{i + 1:02d}+01:00,,,,,,,,,,{khz / 1000:.3f},{khz},"
                     f"{40 + i},1,,,,,,{run_id}")
    return "\n".join(lines) + "\n"


def state(port, station):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/state.json?station={station}", timeout=5) as r:
        return json.load(r)


def shows(port, station, khz_list):
    """True when the station's table holds exactly these frequencies, heard once each."""
    def check():
        s = state(port, station)
        if s.get("station") != station:
            return False, s.get("stations")
        mhz = sorted(row[0] for row in s["rows"])
        want = sorted(f"{k / 1000:.3f}" for k in khz_list)
        return mhz == want and s["hits"] == len(khz_list), (mhz, s["hits"])
    return check


# --- the ways a journal changes under the server, one a station
def renamed_over(path, text):
    with open(path + ".new", "w") as f:
        f.write(text)
    os.rename(path + ".new", path)


def truncated(path, text):
    with open(path, "w") as f:  # truncates, then writes
        f.write(text)


def rewritten_in_place(path, text):
    # Truncated and written again within one poll: the size alone does not tell.
    fd = os.open(path, os.O_WRONLY)
    os.ftruncate(fd, 0)
    os.pwrite(fd, text.encode(), 0)
    os.close(fd)


def removed_and_written(path, text):
    os.remove(path)
    with open(path, "w") as f:  # the file system may hand out the same inode again
        f.write(text)


OLD = [145100, 145250, 145400]
CASES = [  # (station, change, new frequencies)
    ("renamed", renamed_over, [146500]),
    ("truncated", truncated, [146500]),
    ("inplace", rewritten_in_place, [146500, 146525, 146550, 146575, 146600, 146625]),
    ("recreated", removed_and_written, [146500, 146525, 146550, 146575]),
]


def main(work):
    paths = {}
    for n, (station, _, _) in enumerate(CASES):
        paths[station] = f"{work}/{station}.csv"
        with open(paths[station], "w") as f:
            f.write(journal(f"00000000000000a{n}", OLD, 20))
    later = f"{work}/later.csv"  # does not exist when the server starts
    fifo = f"{work}/fifo.csv"  # no writer ever comes: an open that waits for one never returns
    os.mkfifo(fifo)
    port = free_port()
    err_path = f"{work}/serve.err"
    with open(err_path, "w") as err:
        server = e2e.start([f"{build}/korvel-report", "--serve", str(port), fifo, *paths.values(), later],
                           stderr=err)
    until("the server", lambda: (state(port, "") is not None, None), 10)
    for station in paths:
        until(f"{station}: the first journal", shows(port, station, OLD), 5)

    for n, (station, change, new) in enumerate(CASES):
        # A line appended first, so that the follower has read to its end.
        with open(paths[station], "a") as f:
            f.write(f"hit,2026-12-24T20:00:09+01:00,,,,,,,,,,145.550,145550,50,1,,,,,,00000000000000a{n}\n")
        until(f"{station}: the appended hit", shows(port, station, OLD + [145550]), 3)
        change(paths[station], journal(f"00000000000000b{n}", new, 21))
        t = time.time()
        until(f"{station}: the new journal in place of the old", shows(port, station, new), 3)
        print(f"serve_follow: {station}: the new journal shown after {(time.time() - t) * 1000:.0f} ms")
        s = state(port, station)
        if f"{paths[station]}: replaced or truncated, read again" not in s["warnings"]:
            fail(f"{station}: no warning that the file was read again: {s['warnings']}")
        if len(s["runs"]) != 1 or not s["runs"][0]["started"].startswith("2026-12-24 21"):
            fail(f"{station}: the runs are not the new journal's: {s['runs']}")
        # And it is followed on from there.
        with open(paths[station], "a") as f:
            f.write(f"hit,2026-12-24T21:00:30+01:00,,,,,,,,,,147.000,147000,60,2,,,,,,00000000000000b{n}\n")
        until(f"{station}: a hit after the change", shows(port, station, new + [147000]), 3)

    # A journal that appears after the server started: said once, then followed,
    # and what was said of it goes from the page.
    s = state(port, "later")
    if "later" in s["stations"]:
        fail("a station for a journal that does not exist")
    if not any(w.startswith(later) and "waiting for it" in w for w in s["warnings"]):
        fail(f"no warning for the journal that is not there yet: {s['warnings']}")
    renamed_over(later, journal("00000000000000c0", [432100], 22))
    until("later: the journal once it exists", shows(port, "later", [432100]), 3)
    if any(w.startswith(later) and "waiting for it" in w for w in state(port, "later")["warnings"]):
        fail("the page still says it waits for a journal that is there")

    if f"{fifo}: not a regular file (waiting for a journal)" not in s["warnings"]:
        fail(f"no warning for the FIFO: {s['warnings']}")

    server.send_signal(signal.SIGTERM)
    if server.wait(timeout=10) != 0:
        fail(f"the server ended with status {server.returncode}")
    # A server that follows nothing but the FIFO: SIGINT ends it as SIGTERM does.
    port2 = free_port()
    alone = e2e.start([f"{build}/korvel-report", "--serve", str(port2), fifo], stderr=subprocess.DEVNULL)
    e2e.wait_port(port2)
    until("the FIFO refused", lambda: (any("not a regular file" in w for w in state(port2, "")["warnings"]),
                                       None), 5)
    alone.send_signal(signal.SIGINT)
    if alone.wait(timeout=10) != 0:
        fail(f"SIGINT: the server ended with status {alone.returncode}")
    with open(err_path) as f:
        err = f.read()
    if err.count(f"{later}: No such file or directory (waiting for it)") != 1:
        fail(f"the missing journal is not said once on standard error:\n{err}")
    print("serve_follow: ok")


if __name__ == "__main__":
    e2e.run(main)
