#!/usr/bin/env bash
# How long korvel takes from its start to the first frequency on the line with
# a lockout file of ENTRIES lines (in ascending, then descending order; none of
# them in the plan) and without one, against ft736r-sim, korvel headless. The
# time is from the launch to the first set-frequency frame of the simulator's
# frame log, polled every 5 ms; the lowest of ROUNDS runs. It prints figures
# and checks nothing.
#
#   bench/lockout_startup.sh [BUILD_DIR] [ENTRIES] [ROUNDS]   (defaults: build, 100000, 3)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
entries=${2:-100000}
rounds=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'FM\r\n100\r\n145.000\r\n145.025\r\n' >plan.dat
echo "# nothing on the air" >quiet.band
# 430.0000 MHz upwards in 100 Hz steps: distinct entries, none in the plan.
awk -v n="$entries" 'BEGIN { for (i = 0; i < n; i++) printf "%d.%04d\n", 430 + int(i / 10000), i % 10000 }' >up.txt
tac up.txt >down.txt

# first_tune ENV...: seconds from the launch to the first set-frequency frame.
first_tune() {
  local sim t0 t1
  rm -f sim.log
  t0=$(date +%s.%N)
  env "$@" KORVEL_HEADLESS=1 "$build/ft736r-sim" --band quiet.band --log sim.log \
    -- "$build/korvel" plan.dat/1 >/dev/null 2>&1 &
  sim=$!
  for _ in $(seq 1 4000); do
    grep -q set-frequency sim.log 2>/dev/null && break
    sleep 0.005
  done
  t1=$(date +%s.%N)
  kill -TERM "$(ps -o pid= --ppid "$sim" | tr -d ' ')" 2>/dev/null || true
  wait "$sim" || true
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}
best() {  # best LABEL ENV...: the lowest of $rounds runs
  local label=$1 t lowest=
  shift
  for ((r = 0; r < rounds; r++)); do
    t=$(first_tune "$@")
    if [[ -z $lowest ]] || awk -v a="$t" -v b="$lowest" 'BEGIN { exit !(a < b) }'; then lowest=$t; fi
  done
  printf '%-34s %s s\n' "$label" "$lowest"
}
best "no lockout setting"
best "$entries entries, ascending" KORVEL_LOCKOUT="$work/up.txt"
best "$entries entries, descending" KORVEL_LOCKOUT="$work/down.txt"
