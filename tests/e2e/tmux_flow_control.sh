#!/usr/bin/env bash
# Ctrl-S on the terminal (XOFF) must not freeze the scan: with the terminal's
# flow control left on, the next screen update blocks in write() and the
# radio stays on one frequency until someone presses Ctrl-Q. Checks too that
# the terminal has its flow control back once korvel has ended.
#
#   tests/e2e/tmux_flow_control.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_flow_control
. "$(dirname "$0")/common.sh"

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
