#!/usr/bin/env bash
# The user-space instructions of one quiet scan step, counted by valgrind's
# callgrind (exact and the same on a busy machine, where CPU time is not):
# korvel runs on a 60-frequency quiet plan against ft736r-sim under script(1)
# on a 25 x 80 terminal; after five seconds the counts are zeroed, after
# SECONDS more they are dumped, and the total is divided by the steps the
# simulator's frame log saw meanwhile. Prints the figure and the ten
# functions with the most instructions of their own; checks nothing.
#
#   bench/step_instructions.sh [BUILD_DIR] [SECONDS]     (defaults: build, 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
secs=${2:-10}
. "$root/scripts/packages.sh"
. "$root/bench/quiet_scan.sh"
ensure_packages valgrind bsdutils
cmake --build "$build" -j6 --target korvel ft736r-sim >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
quiet_plan .
sim=$build/ft736r-sim
on_simulator . "valgrind --tool=callgrind --callgrind-out-file=$work/cg.out $build/korvel plan.dat/1" \
  --log frames.log
script_pid=$on_simulator_pid
for ((i = 0; i < 100; i++)); do [ -s pid ] && break; sleep 0.05; done
pid=$(cat pid)
sleep 5
callgrind_control -z "$pid" >/dev/null 2>&1
s0=$(grep -c ' set-frequency ' frames.log || true)
sleep "$secs"
callgrind_control -d "$pid" >/dev/null 2>&1
s1=$(grep -c ' set-frequency ' frames.log || true)
kill -TERM "$pid"
wait "$script_pid" || true
dump=$(ls -t cg.out.* | head -1)
total=$(callgrind_annotate "$dump" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
steps=$((s1 - s0))
awk -v t="$total" -v s="$steps" 'BEGIN {
  printf "user-space instructions of a quiet step: %.0f (%d in %d steps)\n", t / s, t, s }'
echo "the functions with the most instructions of their own:"
callgrind_annotate --threshold=100 "$dump" 2>/dev/null | sed -n '/file:function/,$p' | sed -n '3,$p' |
  grep -v "^ *$" | grep -v "(100.0%)" | head -10 | cut -c1-120
