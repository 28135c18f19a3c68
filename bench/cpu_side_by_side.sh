#!/usr/bin/env bash
# The CPU share of a quiet scan step for several korvel binaries run at the
# same time, each on its own ft736r-sim under script(1) on a 25 x 80 terminal,
# with build/step_floor beside them: on a shared machine the share drifts by
# a third from one minute to the next, and runs made at the same time see the
# same machine. The share is the CPU nanoseconds of /proc/PID/schedstat over
# the same window of SECONDS, from the third second; the floor prints its own
# over its 200 steps. With --floor-lines N a second floor also reads N cache
# lines a step (step_floor --lines; bench/step_footprint.sh counts korvel's).
# Prints figures; checks nothing.
#
#   bench/cpu_side_by_side.sh [--floor-lines N] SECONDS KORVEL...
#   e.g. bench/cpu_side_by_side.sh 30 build/korvel ../old/build/korvel
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
floor_lines=
if [ "${1:-}" = --floor-lines ]; then
  floor_lines=${2:?lines}
  shift 2
fi
secs=${1:?seconds}
shift
[ $# -ge 1 ] || { echo "usage: $0 SECONDS KORVEL..." >&2; exit 2; }
. "$root/scripts/packages.sh"
. "$root/bench/quiet_scan.sh"
ensure_packages bsdutils
cmake --build "$root/build" -j6 --target ft736r-sim step_floor >/dev/null
sim=$root/build/ft736r-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# start DIR COMMAND: COMMAND on its own simulator's line, in DIR.
start() {
  mkdir -p "$1"
  quiet_plan "$1"
  on_simulator "$1" "$2"
}
n=0
for k in "$@"; do
  start "$work/k$n" "$(cd "$(dirname "$k")" && pwd)/$(basename "$k") plan.dat/1"
  n=$((n + 1))
done
start "$work/floor" "$root/build/step_floor floor.txt"
[ -z "$floor_lines" ] || start "$work/floor-lines" "$root/build/step_floor --lines $floor_lines floor.txt"
for ((i = 0; i < n; i++)); do
  for ((t = 0; t < 100; t++)); do [ -s "$work/k$i/pid" ] && break; sleep 0.05; done
done
sleep 2
cpu_ns() { awk '{ print $1 }' "/proc/$(cat "$work/k$1/pid")/schedstat"; }
before=()
for ((i = 0; i < n; i++)); do before+=("$(cpu_ns "$i")"); done
t0=$(date +%s.%N)
sleep "$secs"
t1=$(date +%s.%N)
i=0
for k in "$@"; do
  awk -v a="${before[$i]}" -v b="$(cpu_ns "$i")" -v t0="$t0" -v t1="$t1" -v k="$k" \
    'BEGIN { printf "  %-40s %.3f %% of a core\n", k, 100 * (b - a) / 1e9 / (t1 - t0) }'
  kill -TERM "$(cat "$work/k$i/pid")"
  i=$((i + 1))
done
wait
printf '  %-40s %s\n' "floor (system calls only)" "$(cat "$work/floor/floor.txt" 2>/dev/null || echo none)"
[ -z "$floor_lines" ] ||
  printf '  %-40s %s\n' "floor reading $floor_lines lines a step" "$(cat "$work/floor-lines/floor.txt" 2>/dev/null || echo none)"
