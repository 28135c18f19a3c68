#!/usr/bin/env python3
"""Compares a CSV journal with the points an InfluxDB 1.x server holds.

Every run, hit, lockout, line and end record of the journal must be a point of
the measurement korvel in DATABASE, tagged with STATION and its kind, with the
fields its columns give and its time in ns: the record's second, plus one ns
for each earlier point of its kind in that second. A save or an output record
is no point, and the server holds no point that is not in the journal. The end
record may be a second apart: each output dates it by its own look at the
clock. Differences
are printed and the exit status is 1.

  influx_points.py JOURNAL.csv BASE_URL DATABASE STATION    (INFLUX_LOGIN=user:password)
"""
import base64
import csv
import json
import math
import os
import sys
import urllib.parse
import urllib.request
from datetime import datetime


def query(base, database, q):
    url = f"{base}/query?db={database}&epoch=ns&" + urllib.parse.urlencode({"q": q})
    req = urllib.request.Request(url)
    login = os.environ.get("INFLUX_LOGIN")
    if login:
        req.add_header("Authorization", "Basic " + base64.b64encode(login.encode()).decode())
    with urllib.request.urlopen(req, timeout=10) as r:
        result = json.load(r)["results"][0]
    if "error" in result:
        raise SystemExit(f"query failed: {result['error']}")
    points = []
    for series in result.get("series", []):
        for values in series["values"]:
            points.append({k: v for k, v in zip(series["columns"], values) if v is not None})
    return points


def expected_points(rows, station):
    """The points of the journal's records, in its order."""
    taken = {}
    run_dwell = None
    out = []
    for r in rows:
        kind = r["record"]
        f = {}
        if kind == "run":
            run_dwell = float(r["dwell_ms"]) / 1000
            f = {"count": int(r["count"]), "dwell_s": run_dwell, "mode": r["mode"]}
        elif kind == "hit":
            f = {"frequency_mhz": float(r["frequency_khz"]) / 1000, "s_meter": float(r["smeter"]),
                 "hits": 1, "pass": int(r["pass"]),
                 "duration_s": float(r["dwell_ms"]) / 1000 if r["dwell_ms"] else run_dwell}
        elif kind == "lockout":
            f = {"frequency_mhz": float(r["frequency_khz"]) / 1000, "pass": int(r["pass"]),
                 "source": r["action"]}
        elif kind == "line":
            f = {"state": r["action"], "pass": int(r["pass"])}
        elif kind == "end":
            f = {"passes": int(r["pass"]), "ended": r["ended"], "lost": int(r["lost"])}
            if r["code"]:
                f["code"] = int(r["code"])
        else:
            continue
        second = int(datetime.fromisoformat(r["time"]).timestamp())
        n = taken.get((second, kind), 0)
        taken[(second, kind)] = n + 1
        f.update({"run_id": r["run_id"], "kind": kind, "station": station,
                  "time": second * 10**9 + n})
        out.append(f)
    return out


def same(e, g):
    if set(e) != set(g):
        return False
    for k, v in e.items():
        if isinstance(v, float):
            if not math.isclose(v, g[k], rel_tol=1e-12):
                return False
        elif k == "time" and e["kind"] == "end":
            if abs(v - g[k]) > 10**9:
                return False
        elif v != g[k]:
            return False
    return True


def main():
    journal, base, database, station = sys.argv[1:5]
    with open(journal, newline="") as f:
        rows = list(csv.DictReader(f))
    expected = expected_points(rows, station)
    run_ids = sorted({r["run_id"] for r in rows})
    got = query(base, database, "SELECT * FROM korvel")
    got = [p for p in got if p.get("run_id") in run_ids]
    got.sort(key=lambda p: p["time"])
    by_time = {(p["time"], p["kind"]): p for p in got if p["kind"] != "end"}
    problems = 0
    for e in expected:
        g = by_time.get((e["time"], e["kind"])) if e["kind"] != "end" else next(
            (p for p in got if p["kind"] == "end" and p["run_id"] == e["run_id"]), None)
        if g is None or not same(e, g):
            print(f"journal {e}\n  server  {g}")
            problems += 1
            if problems > 5:
                break
    if len(got) != len(expected):
        print(f"{len(expected)} points from the journal, {len(got)} on the server")
        problems += 1
    kinds = {}
    for e in expected:
        kinds[e["kind"]] = kinds.get(e["kind"], 0) + 1
    print(f"{len(rows)} records, {len(got)} points: " +
          ", ".join(f"{n} {k}" for k, n in sorted(kinds.items())))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
