#!/usr/bin/env python3
"""korvel-report's time beside awk and wc -l on the same cached journal.

Synthetic journals (bench/make_journal.sh: one run over 200 frequencies) of
each size given; each command run ROUNDS times in turn, so their runs are
paired in time. Prints min / median / max seconds, the medians' ratio to awk
and to wc -l, the highest peak RSS, then --summary on 1, 2, 4, 8 and 15
threads (KORVEL_REPORT_THREADS), and whether every thread count wrote the
same bytes as one thread. Checks nothing else.

    bench/report_speed.py [--rounds N] [--threads 1,2,4,8,15] [--keep DIR] BUILD_DIR [HITS...]

Defaults: 5 rounds, 10^6 and 10^7 hits. --keep DIR keeps (and reuses) the
journals there; without it they go in a temporary folder that is removed.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
AWK = ('$1 == "hit" { n[$13]++; if (!($13 in lo) || $14 < lo[$13]) lo[$13] = $14\n'
       '  if ($14 > hi[$13]) hi[$13] = $14 } END { for (f in n) print f, n[f], lo[f], hi[f] }')


def timed(argv, env=None, out=subprocess.DEVNULL):
    """Seconds and peak RSS (MB, by /usr/bin/time: the program's own, not this script's) of one run."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv, stdout=out,
                           stderr=subprocess.PIPE, env=env)
        seconds = time.perf_counter() - start
        if p.returncode != 0:
            raise SystemExit(f"report_speed: {' '.join(argv)} failed: "
                             f"{p.stderr.decode(errors='replace').strip()[:200]}")
        return seconds, int(peak.read().split()[-1]) / 1024


def spread(xs):
    return min(xs), statistics.median(xs), max(xs)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--threads", default="1,2,4,8,15")
    ap.add_argument("--keep")
    ap.add_argument("build")
    ap.add_argument("hits", nargs="*", type=int, default=[1_000_000, 10_000_000])
    a = ap.parse_args()
    report = os.path.join(os.path.abspath(a.build), "korvel-report")
    if not os.access("/usr/bin/time", os.X_OK):
        raise SystemExit("report_speed: /usr/bin/time is missing (Debian package time)")
    if not os.access(report, os.X_OK):
        raise SystemExit(f"report_speed: {report} is missing")
    work = tempfile.mkdtemp(prefix="korvel-report-speed.")
    folder = a.keep or work
    os.makedirs(folder, exist_ok=True)
    threads = [int(t) for t in a.threads.split(",")]
    version = subprocess.run([report, "--version"], capture_output=True, text=True).stdout.strip()
    print(f"{version}; {os.cpu_count()} CPUs; load {os.getloadavg()[0]:.2f} at the start; "
          f"{a.rounds} rounds")
    try:
        for n in a.hits:
            j = os.path.join(folder, f"journal-{n}.csv")
            if not os.path.exists(j):
                subprocess.run(["bash", "-c", f'source "{ROOT}/bench/make_journal.sh"; '
                                f'make_journal {n} "{j}"'], check=True)
            size = os.path.getsize(j)
            subprocess.run(["cat", j], stdout=subprocess.DEVNULL, check=True)  # into the page cache
            w = os.path.join(work, "out.w")
            commands = {
                "wc -l": (["wc", "-l", j], None),
                "awk": (["awk", "-F,", AWK, j], None),
                "--summary": ([report, j, "--summary"], None),
                "--w": ([report, j, "--w", w], None),
                "--w --all": ([report, j, "--all", "--w", w], None),
            }
            runs = {name: [] for name in commands}
            for _ in range(a.rounds):
                for name, (argv, env) in commands.items():
                    if os.path.exists(w):
                        os.remove(w)
                    runs[name].append(timed(argv, env))
            print(f"\n{n} hits ({size / 1e6:.1f} MB), load {os.getloadavg()[0]:.2f}:")
            print(f"  {'':12} {'min':>8} {'median':>8} {'max':>8}   {'x awk':>6} {'x wc -l':>8}"
                  f"  {'peak RSS':>9}")
            awk_med = statistics.median(s for s, _ in runs["awk"])
            wc_med = statistics.median(s for s, _ in runs["wc -l"])
            for name, xs in runs.items():
                lo, med, hi = spread([s for s, _ in xs])
                rss = max(m for _, m in xs)
                print(f"  {name:12} {lo:8.3f} {med:8.3f} {hi:8.3f}   {med / awk_med:6.2f} "
                      f"{med / wc_med:8.2f}  {rss:6.1f} MB")
            # --summary on each thread count, in turn, and its bytes against one thread's.
            scaling = {t: [] for t in threads}
            outputs = {}
            for _ in range(a.rounds):
                for t in threads:
                    env = dict(os.environ, KORVEL_REPORT_THREADS=str(t))
                    path = os.path.join(work, f"summary-{t}.txt")
                    with open(path, "wb") as out:
                        scaling[t].append(timed([report, j, "--summary"], env, out))
                    with open(path, "rb") as f:
                        outputs[t] = f.read()
            base = statistics.median(s for s, _ in scaling[threads[0]])
            print(f"  --summary by threads (KORVEL_REPORT_THREADS), load {os.getloadavg()[0]:.2f}:")
            for t in threads:
                lo, med, hi = spread([s for s, _ in scaling[t]])
                rss = max(m for _, m in scaling[t])
                same = "same bytes" if outputs[t] == outputs[threads[0]] else "OTHER BYTES"
                print(f"  {t:4} threads {lo:8.3f} {med:8.3f} {hi:8.3f}   {base / med:5.2f}x faster"
                      f" than {threads[0]}  {med / wc_med:6.2f} x wc -l  {rss:6.1f} MB  {same}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
