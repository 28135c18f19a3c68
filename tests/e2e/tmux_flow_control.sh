#!/usr/bin/env bash
# Ctrl-S on the terminal (XOFF) must not freeze the scan: with the terminal's
# flow control left on, the next screen update blocks in write() and the
# radio stays on one frequency until someone presses Ctrl-Q. Checks too that
# the terminal has its flow control back once korvel has ended.
#
#   tests/e2e/tmux_flow_control.sh [BUILD_DIR]      (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
korvel=$build/korvel
sim=$build/ft736r-sim
for b in "$korvel" "$sim"; do
  [ -x "$b" ] || { echo "tmux_flow_control: $b is missing; build korvel and ft736r-sim first" >&2; exit 2; }
done
command -v tmux >/dev/null || { echo "tmux_flow_control: tmux is not installed" >&2; exit 2; }

export LC_ALL=C.UTF-8
work=$(mktemp -d)
sock="korvel-e2e-flow-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

screen_now() { tmux -L "$sock" capture-pane -p -t e2e; }
row() { screen_now | sed -n "${1}p"; }
keys() { tmux -L "$sock" send-keys -t e2e "$@"; }

fail() {
  echo "tmux_flow_control: FAIL: $*" >&2
  echo "--- screen:" >&2
  screen_now >&2 || true
  echo "---" >&2
  exit 1
}

wait_row() {
  local r=$1 secs=$2 re=$3 i
  for ((i = 0; i < secs * 10; i++)); do
    [[ "$(row "$r")" =~ $re ]] && return 0
    sleep 0.1
  done
  fail "row $r never matched /$re/ (last: '$(row "$r")')"
}

printf 'FM\r\n100\r\n145.01\r\n145.03\r\n' >"$work/two.dat"
tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "cd '$work' && stty ixon && '$sim' --log sim.log -- '$korvel' two.dat/1; stty -a > stty.txt; sleep 600"
wait_row 25 10 '^Screen 1  Pass: 2 '
keys C-s
frames=$(grep -c set-frequency "$work/sim.log")
sleep 2
now=$(grep -c set-frequency "$work/sim.log")
keys C-q
[ "$now" -ge $((frames + 5)) ] || fail "the scan stood still after Ctrl-S ($frames then $now tunings)"
wait_row 25 10 '^Screen 1  Pass: [0-9]+ '

keys Escape
for ((i = 0; i < 50; i++)); do [ -s "$work/stty.txt" ] && break; sleep 0.1; done
grep -qw -- '-ixon' "$work/stty.txt" && fail "the terminal was left without flow control"
grep -qw 'ixon' "$work/stty.txt" || fail "no stty output: '$(cat "$work/stty.txt" 2>/dev/null)'"
echo "tmux_flow_control: ok"
