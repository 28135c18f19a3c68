#!/usr/bin/env bash
# Ends korvel with signals in a real terminal, while the range dialog is open
# (CAT is on): one that only sets the ending flag (SIGUSR1) and ones that kill
# at once (SIGSEGV, SIGABRT). Each time the terminal must get back the settings
# it had before korvel started, the normal screen and a visible cursor, and the
# radio CAT off as the last frame.
#
#   tests/e2e/tmux_exits.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_exits
. "$(dirname "$0")/common.sh"

pane() { tmux -L "$sock" display -p -t e2e "$1"; }

# "signal|exit status"
for c in 'USR1|0' 'SEGV|139' 'ABRT|134'; do
  IFS='|' read -r sig want <<<"$c"
  rm -f "$work"/before.txt "$work"/after.txt "$work"/exit.txt "$work"/sim.log
  tmux -L "$sock" kill-session -t e2e 2>/dev/null || true
  tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
    "cd '$work' && stty -g > before.txt; '$sim' --log sim.log -- '$korvel' /1; echo \$? > exit.txt; stty -g > after.txt; sleep 600"
  wait_row 8 10 '^- Start Frequency\(MHz\)\?'
  [ "$(pane '#{alternate_on}')" = 1 ] || fail "korvel is not on the alternate screen"
  pid=$(korvel_pid)
  [ -n "$pid" ] || fail "no korvel process"
  kill -s "$sig" "$pid"
  for ((i = 0; i < 50; i++)); do [ -s "$work/after.txt" ] && break; sleep 0.1; done
  [ -s "$work/after.txt" ] || fail "SIG$sig: korvel did not end"
  [ "$(cat "$work/exit.txt")" = "$want" ] || fail "SIG$sig: exit status $(cat "$work/exit.txt"), want $want"
  cmp -s "$work/before.txt" "$work/after.txt" ||
    fail "SIG$sig: terminal settings $(cat "$work/after.txt"), were $(cat "$work/before.txt")"
  [ "$(pane '#{alternate_on}')" = 0 ] || fail "SIG$sig: still on the alternate screen"
  [ "$(pane '#{cursor_flag}')" = 1 ] || fail "SIG$sig: the cursor stays hidden"
  [ "$(pane '#{keypad_cursor_flag}')" = 0 ] || fail "SIG$sig: the keypad stays in application mode"
  last=$(tail -n 1 "$work/sim.log")
  [[ "$last" == *cat-off* ]] || fail "SIG$sig: the radio's last frame: '$last'"
  [ "$(grep -c cat-off "$work/sim.log")" = 1 ] || fail "SIG$sig: CAT off more than once"
done
echo "tmux_exits: ok"
