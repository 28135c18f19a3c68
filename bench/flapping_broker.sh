#!/usr/bin/env bash
# The scan against a broker that takes every client and drops it, against one
# that is not there, and without the mqtt setting: korvel on ft736r-sim in an
# 80 x 25 tmux pane, steps counted in the simulator's frame log over SECONDS,
# then ESC and the time until CAT off reaches the simulator. RUNS runs each;
# prints every run and the median.
#
#   bench/flapping_broker.sh [BUILD_DIR] [SECONDS] [RUNS]     (defaults: build, 20, 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
secs=${2:-20}
runs=${3:-3}
work=$(mktemp -d)
sock="korvel-bench-flap-$$"
flapper=
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  [ -n "$flapper" ] && kill "$flapper" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
printf 'FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n146.000\r\n' >plan.dat
printf '145.100 30 100 0\n145.400 80 100 0\n' >band.txt

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
flap_port=$(free_port)
python3 "$root/tests/e2e/flapping_broker.py" "$flap_port" >flapper.txt 2>&1 &
flapper=$!
for ((i = 0; i < 50; i++)); do grep -q ready flapper.txt && break; sleep 0.1; done
down_port=$(free_port)  # nothing listens there

steps() { { grep -s 'set-frequency' sim.log || true; } | wc -l; }
# One run with the mqtt setting $1, ESC $2 s after the first step: "STEPS ESC_MS"
# (the steps of the SECONDS after the first 2 s; none when ESC comes earlier).
one_run() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -f sim.log exit.txt
  tmux -L "$sock" new-session -d -s b -x 80 -y 25 \
    "KORVEL_MQTT='$1' KORVEL_STATION=bench '$build/ft736r-sim' --band band.txt --log sim.log -- '$build/korvel' plan.dat/1 2>stderr.txt; echo \$? >exit.txt"
  for ((i = 0; i < 100; i++)); do [ "$(steps)" -gt 0 ] && break; sleep 0.1; done
  local a=0 b=0 t0 t1
  if [ "$2" = measure ]; then
    sleep 2
    a=$(steps)
    sleep "$secs"
    b=$(steps)
  else
    sleep "$2"
  fi
  t0=$(date +%s%N)
  tmux -L "$sock" send-keys -t b Escape
  for ((i = 0; i < 2000; i++)); do grep -q cat-off sim.log && break; sleep 0.005; done
  t1=$(date +%s%N)
  for ((i = 0; i < 150; i++)); do [ -s exit.txt ] && break; sleep 0.1; done
  echo "$((b - a)) $(((t1 - t0) / 1000000))"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-24s %s\n' "case" "steps in ${secs} s, ESC to CAT off (ms), per run; median"
for c in "no mqtt|measure|" "flapping broker|measure|mqtt://127.0.0.1:$flap_port" \
  "broker down at start|measure|mqtt://127.0.0.1:$down_port" \
  "broker down, ESC at 1 s|1|mqtt://127.0.0.1:$down_port"; do
  label=${c%%|*}
  rest=${c#*|}
  : >runs.txt
  for ((r = 0; r < runs; r++)); do one_run "${rest#*|}" "${rest%%|*}" >>runs.txt; done
  printf '%-24s %s; median %s steps, %s ms\n' "$label" "$(awk '{ printf "%s/%s ", $1, $2 }' runs.txt)" \
    "$(awk '{ print $1 }' runs.txt | median)" "$(awk '{ print $2 }' runs.txt | median)"
done
echo "the flapping broker took $(grep -c '^call$' flapper.txt) calls"
