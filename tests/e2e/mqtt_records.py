#!/usr/bin/env python3
"""Compares a CSV journal with what a broker delivered (mosquitto_sub -v lines).

Every record of the journal must have arrived on PREFIX/STATION/KIND as a JSON
object with the same fields (numbers compared by their text), in the journal's
order, but for the journal's output records (what the broker's own loss
showed on row 24: it cannot be told it). A record that came twice (QoS 1 delivers at least once) is allowed only
right after the first; anything else is printed and the exit status is 1.

  mqtt_records.py JOURNAL.csv SUB.txt PREFIX STATION
"""
import csv
import json
import sys


def main():
    journal, sub, prefix, station = sys.argv[1:5]
    with open(journal, newline="") as f:
        rows = list(csv.DictReader(f))
    expected = [{k: v for k, v in r.items() if v != ""} for r in rows if r["record"] != "output"]
    got = []
    bad = 0
    with open(sub, encoding="utf-8") as f:
        for line in f:
            topic, _, payload = line.rstrip("\n").partition(" ")
            parts = topic.split("/")
            if parts[-1] == "status" or not topic.startswith(f"{prefix}/{station}/"):
                continue
            # Numbers kept as written, so 145.010 compares with the CSV's text.
            obj = json.loads(payload, parse_float=str, parse_int=str)
            if obj.pop("station", None) != station or parts[-1] != obj.get("record"):
                print(f"wrong topic or station: {line.strip()}")
                bad += 1
            got.append(obj)
    deduped = []
    twice = 0
    for obj in got:
        if deduped and deduped[-1] == obj:
            twice += 1
            continue
        deduped.append(obj)
    problems = bad
    for i, (e, g) in enumerate(zip(expected, deduped)):
        if e != g:
            print(f"record {i + 1} differs:\n  journal {e}\n  broker  {g}")
            problems += 1
            break
    if len(expected) != len(deduped):
        print(f"{len(expected)} journal records, {len(deduped)} delivered")
        problems += 1
    print(f"{len(expected)} records, {len(got)} messages, {twice} delivered twice")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
