#!/usr/bin/env bash
# Prints the log through spooler commands that talk on the terminal, as lp
# does ("request id is ..." on success, an error on stderr on failure), and
# checks that the scan screen in the tmux pane is whole again afterwards. Then
# prints through commands that fail, cannot be found or take nothing: each
# shows its printer error on row 24 and leaves no child process behind, nor
# does a spooler that starts one in the background.
#
#   tests/e2e/tmux_printer.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_printer
. "$(dirname "$0")/common.sh"

cat >"$work/band.txt" <<'EOF2'
145.100   30   100   0
EOF2

# The spooler answers on its standard output and error, which are the terminal's.
cat >"$work/spool" <<'EOF2'
#!/bin/sh
cat >> printout.txt
echo "request id is shack-7 (1 file(s))"
echo "lp: warning - printer is busy." >&2
EOF2
chmod +x "$work/spool"

# Starts korvel with KORVEL_LPT1=$1 and scans until the log has its entry.
start_scan() {
  tmux -L "$sock" kill-session -t e2e 2>/dev/null || true
  tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
    "cd '$work' && KORVEL_LPT1='$1' '$sim' --band band.txt -- '$korvel' /1; sleep 600"
  wait_row 8 10 '^- Start Frequency\(MHz\)\?'
  keys 145 Enter 145.2 Enter 25 Enter 100 Enter f Enter
  wait_row 4 30 '^ 145\.100  '
}

# Presses P until the printout has started. A press outside the key window
# waits for the next one, so press again only after a while: a second press
# would start a second printout.
press_p() {
  local i j
  for ((i = 0; i < 3; i++)); do
    keys p
    for ((j = 0; j < 60; j++)); do
      [[ "$(row 24)" == "- printing"* ]] && return 0
      sleep 0.05
    done
  done
  fail "P never started a printout"
}

# The children of the running korvel, zombies included.
korvel_children() {
  local pid
  pid=$(korvel_pid)
  [ -n "$pid" ] || return 0
  ps -o pid=,stat=,args= --ppid "$pid" || true
}

start_scan '|./spool'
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
[[ "$screen" != *"request id"* && "$screen" != *"printer is busy"* ]] ||
  fail "the spooler's words stay on the screen"
[[ "$screen" != *"Printer Error"* ]] || fail "a printout that worked showed an error"
[[ "$(row 1)" =~ ^SCAN:\ 145\.000\ MHz ]] || fail "row 1: '$(row 1)'"
[[ "$(row 4)" =~ ^\ 145\.100\ \  ]] || fail "row 4: '$(row 4)'"
[ -z "$(row 5)" ] || fail "row 5 should be empty: '$(row 5)'"
[[ "$(row 24)" =~ \ +KEYS:\ P\ to\ print,\ \ S/W/F/Y\ save\ to\ file$ ]] || fail "row 24: '$(row 24)'"
[[ "$(row 25)" =~ ^Screen\ 1\ \ Pass:\ [0-9]+\ +\ +PgUp/Dn\ next\ screen,\ \ ESC\ to\ quit$ ]] ||
  fail "row 25: '$(row 25)'"
keys Escape

# Commands whose printout is lost: the error shows, the scan goes on, no child stays.
# "LPT1|code|seconds to wait for the message"
for c in '|false|25|5' '|nosuchcommand-korvel|24|5' '|cat > /dev/full|25|5' \
  '|echo $$ > spooler.pid; exec sleep 30|24|15'; do
  IFS='|' read -r _ cmd code secs <<<"$c"
  start_scan "|$cmd"
  press_p
  wait_row 24 "$secs" "^- Printer Error $code       "
  [ -z "$(korvel_children)" ] || fail "|$cmd left a child: $(korvel_children)"
  wait_row 24 5 '^145\.[0-9]{3}   [0-9:]{8}'
  keys Escape
  for ((i = 0; i < 150; i++)); do [ -z "$(korvel_pid)" ] && break; sleep 0.1; done
  [ -z "$(korvel_pid)" ] || fail "|$cmd: korvel did not end on ESC"
done
spooler=$(cat "$work/spooler.pid")
[ -n "$spooler" ] || fail "the hanging spooler never ran"
kill -0 "$spooler" 2>/dev/null && fail "the hanging spooler outlived its job"

# A spooler that takes the job and leaves a child in the background: the job
# is good, and the child ends with it.
cat >"$work/spool-bg" <<'EOF2'
#!/bin/sh
sh -c 'echo $$ > bg.pid; exec sleep 60' &
cat >> printout-bg.txt
EOF2
chmod +x "$work/spool-bg"
start_scan '|./spool-bg'
press_p
for ((i = 0; i < 50; i++)); do [ -s "$work/printout-bg.txt" ] && [ -s "$work/bg.pid" ] && break; sleep 0.1; done
[ -s "$work/printout-bg.txt" ] || fail "nothing was printed through spool-bg"
background=$(cat "$work/bg.pid")
# Running: listed and not a zombie (whoever adopted it may reap it late).
runs() { [[ "$(ps -o stat= -p "$1" || true)" =~ ^[^Z] ]]; }
for ((i = 0; i < 50; i++)); do runs "$background" || break; sleep 0.1; done
runs "$background" && fail "the spooler's background child outlived its job"
[[ "$(screen_now)" != *"Printer Error"* ]] || fail "spool-bg: a printout that worked showed an error"
keys Escape
echo "tmux_printer: ok"
