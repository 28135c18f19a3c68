#!/usr/bin/env bash
# Figures of the lockout and hold settings, against ft736r-sim, korvel headless:
#  1. the step period of a quiet 20-frequency plan with a lockout list of 1000
#     entries (none of them in the plan) against no lockout setting, from the
#     simulator's frame log (time between set-frequency frames); the runs
#     alternate, ROUNDS of each, and the ratio is of the means over all steps;
#  2. korvel's CPU share during a hold that lasts the whole run (a carrier that
#     never drops, KORVEL_HOLD=1) against quiet steps (nothing on the air), from
#     the CPU nanoseconds of /proc/PID/schedstat over the run less its first
#     two seconds.
# It prints figures and checks nothing.
#
#   bench/steering.sh [BUILD_DIR] [SECONDS] [ROUNDS]     (defaults: build, 20, 2)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
secs=${2:-20}
rounds=${3:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'FM\r\n100\r\n' >quiet.dat
for i in $(seq 0 19); do printf '145.%03d\r\n' $((i * 25)) >>quiet.dat; done
echo "# nothing on the air" >quiet.band
# 1000 entries, none in the plan: 430.000 .. 439.990 MHz in 10 kHz steps.
for i in $(seq 0 999); do printf '%d.%03d\n' $((430 + i / 100)) $((i % 100 * 10)); done >lockout.txt
printf 'FM\r\n100\r\n145.000\r\n145.500\r\n' >hold.dat
echo "145.000 60 100 0" >hold.band

# run BAND PLAN ENV...: korvel for $secs s; leaves sim.log and prints "cpu_ns wall_s".
run() {
  local band=$1 planfile=$2 sim pid t0 t1 c0 c1
  shift 2
  rm -f sim.log
  env "$@" KORVEL_HEADLESS=1 "$build/ft736r-sim" --band "$band" --log sim.log \
    -- "$build/korvel" "$planfile"/1 >/dev/null 2>&1 &
  sim=$!
  sleep 2
  pid=$(ps -o pid= --ppid "$sim" | tr -d ' ')
  c0=$(awk '{ print $1 }' "/proc/$pid/schedstat")
  t0=$(date +%s.%N)
  sleep "$((secs - 2))"
  c1=$(awk '{ print $1 }' "/proc/$pid/schedstat")
  t1=$(date +%s.%N)
  kill -TERM "$pid"
  wait "$sim" || true
  echo "$((c1 - c0)) $(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
}
periods() {  # the step periods of sim.log, in ms, one a line
  awk '/set-frequency/ { if (last) print 1000 * ($1 - last); last = $1 }' sim.log
}

: >none.ms
: >locked.ms
for ((r = 0; r < rounds; r++)); do
  run quiet.band quiet.dat >/dev/null
  periods >>none.ms
  run quiet.band quiet.dat KORVEL_LOCKOUT="$work/lockout.txt" >/dev/null
  periods >>locked.ms
done
summary() {
  sort -n "$1" | awk -v label="$2" '{ d[n++] = $1; s += $1 }
    END { printf "%-22s steps %5d  mean %7.2f ms  median %7.2f ms  p99 %7.2f ms\n",
      label, n, s / n, d[int(n / 2)], d[int(n * 0.99)] }'
}
summary none.ms "no lockout setting"
summary locked.ms "1000 lockout entries"
awk 'NR == FNR { a += $1; n++; next } { b += $1; m++ }
  END { printf "step period ratio, 1000 entries / none: %.4f\n", (b / m) / (a / n) }' none.ms locked.ms

read -r quiet_ns quiet_wall < <(run quiet.band quiet.dat)
quiet_steps=$(grep -c set-frequency sim.log)
read -r hold_ns hold_wall < <(run hold.band hold.dat KORVEL_HOLD=1)
hold_queries=$(grep -c 'squelch-query' sim.log)
hold_tunes=$(grep -c set-frequency sim.log)
awk -v qt="$quiet_ns" -v qw="$quiet_wall" -v ht="$hold_ns" -v hw="$hold_wall" -v hz=1e9 \
  -v qs="$quiet_steps" -v hq="$hold_queries" -v htu="$hold_tunes" 'BEGIN {
  printf "quiet steps:  cpu %.3f%% of a core, %.0f us a second (%d steps in the run)\n",
    100 * qt / hz / qw, qt / 1e3 / qw, qs
  printf "a long hold:  cpu %.3f%% of a core, %.0f us a second (%d squelch queries, %d tunes)\n",
    100 * ht / hz / hw, ht / 1e3 / hw, hq, htu
  printf "cpu ratio, hold / quiet: %.2f\n", (ht / hw) / (qt / qw) }'
