#!/usr/bin/env bash
# Prints the log through spooler commands that talk on the terminal, as lp
# does ("request id is ..." on success, an error on stderr on failure), and
# checks that the scan screen in the tmux pane is whole again afterwards.
#
#   tests/e2e/tmux_printer.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_printer
. "$(dirname "$0")/common.sh"

cat >"$work/band.txt" <<'EOF'
145.100   30   100   0
EOF

# The spooler answers on its standard output and error, which are the terminal's.
cat >"$work/spool" <<'EOF'
#!/bin/sh
cat >> printout.txt
echo "request id is shack-7 (1 file(s))"
echo "lp: Error - scheduler not responding." >&2
exit 1
EOF
chmod +x "$work/spool"

tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "cd '$work' && KORVEL_LPT1='|./spool' '$sim' --band band.txt -- '$korvel' /1; sleep 600"
wait_row 8 10 '^- Start Frequency\(MHz\)\?'
keys 145 Enter 145.2 Enter 25 Enter 100 Enter f Enter
wait_row 4 30 '^ 145\.100  '

# P until the printout has gone to the spooler.
for ((i = 0; i < 20; i++)); do
  keys p
  sleep 0.3
  [ -s "$work/printout.txt" ] && break
done
[ -s "$work/printout.txt" ] || fail "nothing was printed"
grep -q $'^145\\.100 ' "$work/printout.txt" || fail "printout: '$(cat -A "$work/printout.txt")'"

# A few steps later every row is the program's own again.
wait_row 24 10 '^145\.[0-9]{3}   [0-9:]{8}'
sleep 1
screen=$(screen_now)
[[ "$screen" != *"request id"* && "$screen" != *"lp: Error"* ]] || fail "the spooler's words stay on the screen"
[[ "$(row 1)" =~ ^SCAN:\ 145\.000\ MHz ]] || fail "row 1: '$(row 1)'"
[[ "$(row 4)" =~ ^\ 145\.100\ \  ]] || fail "row 4: '$(row 4)'"
[ -z "$(row 5)" ] || fail "row 5 should be empty: '$(row 5)'"
[[ "$(row 24)" =~ \ +KEYS:\ P\ to\ print,\ \ S/W/F/Y\ save\ to\ file$ ]] || fail "row 24: '$(row 24)'"
[[ "$(row 25)" =~ ^Screen\ 1\ \ Pass:\ [0-9]+\ +\ +PgUp/Dn\ next\ screen,\ \ ESC\ to\ quit$ ]] ||
  fail "row 25: '$(row 25)'"

keys Escape
echo "tmux_printer: ok"
