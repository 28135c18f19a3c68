#!/usr/bin/env bash
# A file scan under nohup on a real terminal (a tmux pane) that hangs up while
# the save dialog's file-name prompt is open: the prompt ends as an empty name
# does (nothing saved) and the scan goes on until SIGTERM ends it with CAT off.
#
#   tests/e2e/tmux_hangup.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_hangup
. "$(dirname "$0")/common.sh"

cat >"$work/band.txt" <<'EOF'
145.050   40   100   0
EOF
printf 'FM\r\n100\r\n145.050\r\n145.075\r\n' >"$work/scan.dat"

# The simulator outside the pane, so that the hang-up reaches only korvel.
"$sim" --band "$work/band.txt" --log "$work/sim.log" >"$work/line.txt" 2>/dev/null &
sim_pid=$!
korvel_pid=
stop_all() {
  [ -n "$korvel_pid" ] && kill -KILL "$korvel_pid" 2>/dev/null || true
  kill -TERM "$sim_pid" 2>/dev/null || true
  cleanup
}
trap stop_all EXIT
for ((i = 0; i < 50; i++)); do [ -s "$work/line.txt" ] && break; sleep 0.1; done
line=$(head -n 1 "$work/line.txt")
[ -n "$line" ] || fail "the simulator gave no line"

# SIGHUP ignored, as nohup leaves it (nohup itself would take the terminal away
# from standard input and output).
tmux -L "$sock" set-option -g remain-on-exit on # what ended it stays readable
tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "cd '$work' && echo \$\$ > pid.txt && export KORVEL_COM1='$line' && trap '' HUP && exec '$korvel' scan.dat /1 2>err.txt" ||
  fail "no pane"
wait_row 1 10 '^Scanning Frequencies In: SCAN\.DAT'
korvel_pid=$(cat "$work/pid.txt")
wait_row 4 10 '^ 145\.050 '

save_key s
keys partial
wait_row 24 5 '^- enter filename: partial'

queries() { grep -c 'squelch-query' "$work/sim.log" || true; }
tmux -L "$sock" kill-session -t e2e # the terminal hangs up
sleep 1
kill -0 "$korvel_pid" 2>/dev/null || fail "korvel ended when the terminal hung up in the prompt"
before=$(queries)
sleep 1.5
after=$(queries)
[ "$after" -gt "$before" ] || fail "the scan stopped after the hang-up ($before, then $after squelch queries)"
! grep -q 'cat-off' "$work/sim.log" || fail "CAT was switched off at the hang-up"
[ ! -e "$work/partial" ] || fail "the half-typed name was saved"

kill -TERM "$korvel_pid"
for ((i = 0; i < 50; i++)); do kill -0 "$korvel_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$korvel_pid" 2>/dev/null && fail "korvel did not end on SIGTERM"
korvel_pid=
last_frame=$(grep -v 'line end' "$work/sim.log" | tail -n 1)
[[ "$last_frame" == *cat-off* ]] || fail "the last frame was not CAT off: $last_frame"

echo "tmux_hangup: ok"
