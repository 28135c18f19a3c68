#!/usr/bin/env bash
# A reader that locks the journal: korvel against the simulated FT-736R in a
# tmux pane with a journal that another process holds under flock(LOCK_EX).
# The scan keeps its step period while the lock is held, row 24 says so for
# 2 s, every record reaches the file once it is let go, and a lock held to the
# end costs the records, which standard error counts and the exit status (3)
# tells.
#
#   tests/e2e/tmux_journal_lock.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_journal_lock
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/servers.sh"
need_tool flock util-linux

cat >"$work/band.txt" <<'EOF2'
145.100   30   100   0
145.250   60   100   0
EOF2
printf 'FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n' >"$work/plan.dat"
serve_radio --band "$work/band.txt" --log "$work/sim.log"
set_frequencies() { grep -c 'set-frequency' "$work/sim.log" || true; }
# Set-frequency frames in $1 seconds.
steps_in() {
  local a b
  a=$(set_frequencies)
  sleep "$1"
  b=$(set_frequencies)
  echo $((b - a))
}
# Holds the lock on $1 until the file $2 appears (or 60 s).
hold_lock() {
  flock -x "$1" sh -c "i=0; while [ ! -e '$2' ] && [ \$i -lt 600 ]; do sleep 0.1; i=\$((i+1)); done" &
  servers+=("$!")
  local i
  for ((i = 0; i < 50; i++)); do
    flock -n -x "$1" true 2>/dev/null || return 0
    sleep 0.1
  done
  fail "the lock on $1 was never taken"
}
korvel_run() {  # JOURNAL
  tmux -L "$sock" kill-server 2>/dev/null || true
  sessions=$((sessions + 1))
  sock="korvel-e2e-$name-$$-$sessions"
  rm -f "$work/exit.txt"
  tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
    "cd '$work' && KORVEL_COM1='$radio_line' KORVEL_JOURNAL='$1' '$korvel' plan.dat/1 2>stderr.txt; echo \$? > exit.txt; sleep 600"
  wait_row 25 30 '^Screen 1  Pass: 2 '
}

# --- the lock held for a while, then let go
: >"$work/a.csv"
korvel_run a.csv
free=$(steps_in 5)
hold_lock "$work/a.csv" "$work/let-a-go"
wait_row 24 5 '^- Journal locked by another process'
held=$(steps_in 5)
touch "$work/let-a-go"
wait_row 25 30 "^Screen 1  Pass: [0-9]+ "
sleep 2
keys Escape
[ "$(wait_exit 15)" = 0 ] || fail "korvel did not end with status 0 once the lock was let go"
awk -v a="$free" -v b="$held" 'BEGIN { exit !(b >= a * 0.8) }' ||
  fail "$free steps in 5 s with the journal free, $held with it locked"
head -1 "$work/a.csv" | grep -q '^record,time,version,port,' || fail "no header: $(head -1 "$work/a.csv")"
grep -q '^end,.*,0,[0-9a-f]\{16\},,$' "$work/a.csv" || fail "the end record: $(grep '^end,' "$work/a.csv")"
opened=$(grep -c 'squelch.*open' "$work/sim.log" || true)
hits=$(grep -c '^hit,' "$work/a.csv")
# Every open squelch is a hit record (the last may have been asked as ESC came).
[ "$hits" -ge $((opened - 1)) ] && [ "$hits" -le "$opened" ] ||
  fail "$opened open squelches but $hits hit records"
[ ! -s "$work/stderr.txt" ] || fail "standard error: $(cat "$work/stderr.txt")"

# --- the lock held to the end
: >"$work/sim.log"
: >"$work/b.csv"
hold_lock "$work/b.csv" "$work/let-b-go"
korvel_run b.csv
locked=$(steps_in 5)
awk -v a="$free" -v b="$locked" 'BEGIN { exit !(b >= a * 0.8) }' ||
  fail "$free steps in 5 s with the journal free, $locked with it locked from the start"
esc_at=$(date +%s.%N)
keys Escape
status=$(wait_exit 15)
took=$(awk -v a="$esc_at" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
touch "$work/let-b-go"
[ "$status" = 3 ] || fail "exit status $status with the journal locked to the end"
[ ! -s "$work/b.csv" ] || fail "the locked journal was written: $(head -3 "$work/b.csv")"
grep -Eq "^korvel: the journal b.csv: [0-9]+ records not written: another process held the file's lock$" \
  "$work/stderr.txt" || fail "standard error: $(cat "$work/stderr.txt")"
echo "$name: ok ($free steps in 5 s free, $held locked, $locked locked to the end; ended $took s after ESC)"
