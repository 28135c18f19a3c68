#!/usr/bin/python3
"""Figures of the influx output against a real influxd. Prints figures and
checks nothing.

  bench/influx.py [BUILD_DIR] [SECONDS]      (defaults: build, 40)

- the step period and the CPU time with influx on against off, in one run:
  two korvels side by side, each on its own ft736r-sim, one writing to
  Debian's influxd started here on loopback; once with every frequency
  active (a hit, so a point to write, at every step) and once on a quiet
  band (nothing on the air: the output waits and costs nothing);
- the time from a hit record in the journal file to its point being
  queryable with /query (median, p90, max), and how often the network
  thread woke (its context switches: none on a quiet band).
"""
import json
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
from bench_support import cpu_seconds, korvel_pid, pct, start, step_periods, stop_all  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 40
work = tempfile.mkdtemp(prefix="korvel-influx-bench-")


def free_port():
    low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
    for p in range(10000 + random.randrange(low - 10000), low):
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", p)) != 0:
                return p


def start_influxd():
    port, rpc = free_port(), free_port()
    with open(f"{work}/influxdb.conf", "w") as f:
        f.write(f'reporting-disabled = true\nbind-address = "127.0.0.1:{rpc}"\n'
                f'[meta]\n  dir = "{work}/influx/meta"\n'
                f'[data]\n  dir = "{work}/influx/data"\n  wal-dir = "{work}/influx/wal"\n'
                f'  query-log-enabled = false\n'
                f'[http]\n  bind-address = "127.0.0.1:{port}"\n  log-enabled = false\n')
    start(["influxd", "run", "-config", f"{work}/influxdb.conf"], stdout=subprocess.DEVNULL,
          stderr=subprocess.DEVNULL)
    base = f"http://127.0.0.1:{port}"
    for _ in range(150):
        try:
            urllib.request.urlopen(f"{base}/ping", timeout=1)
            break
        except OSError:
            time.sleep(0.1)
    query(base, "CREATE DATABASE korvel")
    return base


def query(base, q):
    data = urllib.parse.urlencode({"q": q, "db": "korvel"}).encode()
    with urllib.request.urlopen(f"{base}/query", data=data, timeout=5) as r:
        return json.load(r)["results"][0]


def hit_count(base, station):
    r = query(base, f"SELECT count(\"hits\") FROM korvel WHERE kind = 'hit' AND station = '{station}'")
    series = r.get("series")
    return series[0]["values"][0][1] if series else 0


def thread_wakeups(pid):
    """Context switches of the threads other than the scan's: the network thread's wake-ups."""
    n = 0
    for t in os.listdir(f"/proc/{pid}/task"):
        if int(t) == pid:
            continue
        for line in open(f"/proc/{pid}/task/{t}/status"):
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                n += int(line.split()[1])
    return n


def side_by_side(base, label, band_lines):
    with open(f"{work}/{label}.band", "w") as f:
        f.write("# nothing on the air\n" + "".join(f"{l}\n" for l in band_lines))
    with open(f"{work}/plan.dat", "w") as f:
        f.write("FM\r\n100\r\n" + "".join(f"{144 + 0.025 * i:.3f}\r\n" for i in range(20)))
    runs = {}
    for name, influx in (("off", ""), ("on", f"{base}/korvel")):
        env = dict(os.environ, KORVEL_HEADLESS="1", KORVEL_JOURNAL=f"{work}/{label}-{name}.csv",
                   KORVEL_STATION=f"{label}-{name}")
        env.pop("KORVEL_INFLUX", None)
        if influx:
            env["KORVEL_INFLUX"] = influx
        runs[name] = start([f"{build}/ft736r-sim", "--band", f"{work}/{label}.band", "--log",
                            f"{work}/{label}-{name}.log", "--", f"{build}/korvel", "plan.dat/1"],
                           cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2)
    pids = {n: korvel_pid(p.pid) for n, p in runs.items()}
    cpu0 = {n: cpu_seconds(pid) for n, pid in pids.items()}
    wake0 = thread_wakeups(pids["on"])
    t0 = time.time()
    # The moment each hit line of the writing run appears in its journal, and
    # the moment the server's count of hits reaches it.
    written, queryable = [], []
    journal = f"{work}/{label}-on.csv"
    while time.time() < t0 + seconds:
        now = time.time()
        with open(journal) as f:
            hits = sum(1 for l in f if l.startswith("hit,"))
        written.extend([now] * (hits - len(written)))
        n = hit_count(base, f"{label}-on")
        queryable.extend([time.time()] * (n - len(queryable)))
        time.sleep(0.02)
    cpu = {n: cpu_seconds(pid) - cpu0[n] for n, pid in pids.items()}
    wakeups = thread_wakeups(pids["on"]) - wake0
    took = time.time() - t0
    for p in runs.values():
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=20)
    off, on = step_periods(f"{work}/{label}-off.log"), step_periods(f"{work}/{label}-on.log")
    print(f"{label}: step period, influx off: median {statistics.median(off):.2f} ms, "
          f"p99 {pct(off, 99):.2f} ms ({len(off)} steps); CPU {100 * cpu['off'] / took:.2f} % of a core")
    print(f"{label}: step period, influx on:  median {statistics.median(on):.2f} ms, "
          f"p99 {pct(on, 99):.2f} ms ({len(on)} steps); CPU {100 * cpu['on'] / took:.2f} % of a core; "
          f"on/off at the median {statistics.median(on) / statistics.median(off):.4f}x; "
          f"the network thread woke {wakeups} times in {took:.0f} s")
    lat = [(q - w) * 1000 for w, q in zip(written, queryable)]
    if lat:
        print(f"{label}: hit in the journal to queryable: median {statistics.median(lat):.0f} ms, "
              f"p90 {pct(lat, 90):.0f} ms, max {max(lat):.0f} ms ({len(lat)} hits)")


def main():
    if not shutil.which("influxd"):
        sys.exit("influxd is not installed (Debian package influxdb)")
    try:
        base = start_influxd()
        side_by_side(base, "busy", [f"{144 + 0.025 * i:.3f} 60 100 0" for i in range(20)])
        side_by_side(base, "quiet", [])
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
