#!/usr/bin/env bash
# The memory a quiet scan step touches, in distinct 64-byte cache lines of
# code and of data, traced by valgrind's lackey (exact, and the same on a busy
# machine): after each 100 ms asleep those lines come back from memory, which
# on this machine costs more than the step's instructions. korvel runs on a
# 60-frequency quiet plan against ft736r-sim under script(1) on a 25 x 80
# terminal for SECONDS from its first step; a step is what runs from one
# entry of frequency_command to the next. Prints the lines of the last steps
# and korvel's functions with the most code lines in one step; checks nothing.
# KEEP=1 keeps the work directory (trace, frame log, typescript).
#
#   [TRIES=N] bench/step_footprint.sh [BUILD_DIR] [SECONDS]     (defaults: 10, build, 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
secs=${2:-30}
. "$root/scripts/packages.sh"
. "$root/bench/quiet_scan.sh"
ensure_packages valgrind bsdutils python3
cmake --build "$build" -j6 --target korvel ft736r-sim >/dev/null
# In memory: the trace of the start-up alone is some 200 MB.
work=$(mktemp -d -p /dev/shm)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cd "$work"
quiet_plan .
nm -C --defined-only -n "$build/korvel" | awk '$2 ~ /^[tTwW]$/' >symbols.txt
sim=$build/ft736r-sim
# Traced, korvel's first code runs so slowly that the radio check can time
# out ("Squelch not responding"): then it is started again, up to TRIES (10) times.
for ((try = 1; try <= ${TRIES:-10}; try++)); do
  rm -f pid frames.log trace
  on_simulator . "valgrind --tool=lackey --trace-mem=yes --log-file=$work/trace $build/korvel plan.dat/1" \
    --log frames.log
  script_pid=$on_simulator_pid
  # SECONDS count from the first step.
  for ((i = 0; i < 1200; i++)); do
    grep -qs ' set-frequency ' frames.log && break
    kill -0 "$script_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -qs " set-frequency " frames.log && break
  wait "$script_pid" || true
done
grep -qs " set-frequency " frames.log || { echo "korvel did not reach a step in ${TRIES:-10} tries" >&2; exit 1; }
sleep "$secs"
kill -TERM "$(cat pid)"
wait "$script_pid" || true
# valgrind maps a position-independent program at this address (no ASLR).
python3 "$root/bench/step_footprint.py" 0x108000 symbols.txt <trace
