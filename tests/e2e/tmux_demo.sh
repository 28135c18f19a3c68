#!/usr/bin/env bash
# Runs scripts/demo in an 80 x 25 tmux pane as a newcomer would, with the
# README's answers (144 to 146 MHz, 25 kHz, 100 ms, FM): within a minute of the
# scan's start the second results page shows hits, and a saved file lands in
# the demo's directory, not in the checkout.
#
#   tests/e2e/tmux_demo.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_demo
. "$(dirname "$0")/common.sh"

demo_dir=$work/demo
tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "KORVEL_BUILD_DIR='$build' KORVEL_DEMO_DIR='$demo_dir' '$root/scripts/demo'; echo \$? > '$work/exit.txt'; sleep 600"

wait_row 8 120 '^- Start Frequency\(MHz\)\?'
for answer in 144 146 25 100 f; do
  keys "$answer" Enter
  sleep 0.3
done
wait_row 1 10 '^SCAN: 144\.000 MHz - 146\.000 MHz'
keys NPage
wait_row 25 10 '^Screen 2 '
# A hit on the second page: a frequency at the start of row 4.
wait_row 4 60 '^ 14[4-6]\.[0-9]{3} '

keys s
wait_row 24 10 '^- enter filename: '
keys log.txt Enter
for _ in $(seq 50); do [ -s "$demo_dir/log.txt" ] && break; sleep 0.1; done
[ -s "$demo_dir/log.txt" ] || fail "the saved file is not in the demo's directory"
[ ! -e "$root/log.txt" ] || fail "the saved file landed in the checkout"
[ -s "$demo_dir/2m.txt" ] || fail "no example scan file in the demo's directory"
sleep 1.5
keys Escape
for _ in $(seq 50); do [ -s "$work/exit.txt" ] && break; sleep 0.1; done
[ "$(cat "$work/exit.txt" 2>/dev/null)" = 0 ] || fail "the demo did not end with 0 after ESC"
echo "$name: ok"
