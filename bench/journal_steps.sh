#!/usr/bin/env bash
# The step period of the real korvel against ft736r-sim, without and with the
# journal (KORVEL_JOURNAL) with a hit at every step, from the simulator's frame log: the time between
# two set-frequency commands. Prints mean, median and 99th percentile per run.
#
#   bench/journal_steps.sh [BUILD_DIR] [SECONDS]     (defaults: build, 30)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
secs=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'FM\r\n100\r\n' >scan.dat
# Every frequency on the air: a hit, a journal record and its write at every step.
for i in $(seq 0 19); do
  printf '145.%03d\r\n' $((i * 25)) >>scan.dat
  printf '145.%03d 50 100 0\n' $((i * 25)) >>band.txt
done

measure() {
  local label=$1 journal=$2 sim pid
  rm -f sim.log
  KORVEL_JOURNAL=$journal KORVEL_HEADLESS=1 "$build/ft736r-sim" --band band.txt --log sim.log \
    -- "$build/korvel" scan.dat/1 >/dev/null 2>&1 &
  sim=$!
  sleep "$secs"
  pid=$(ps -o pid= --ppid "$sim" | tr -d ' ')
  kill -TERM "$pid"
  wait "$sim" || true
  awk '/set-frequency/ { if (last) print $1 - last; last = $1 }' sim.log | sort -n |
    awk -v label="$label" '{ d[n++] = $1; s += $1 }
      END { printf "%-12s steps %5d  mean %6.1f ms  median %6.1f ms  p99 %6.1f ms\n",
        label, n, 1000 * s / n, 1000 * d[int(n / 2)], 1000 * d[int(n * 0.99)] }'
}

measure "no journal" ""
measure "journal" "$work/journal.csv"
echo "journal: $(grep -c '^hit,' "$work/journal.csv") hit records, $(stat -c %s "$work/journal.csv") bytes"
