#!/usr/bin/env bash
# Lockouts and the hold on a real run: korvel against the simulated FT-736R in
# an 80 x 25 tmux pane. `l` locks out the live hit (the lockout file gains its
# line, the frame log shows the frequency never tuned again), a restart with the
# same file skips it from the first pass, a line another writer appends counts
# from the next step, a FIFO in place of the file is refused at `l` without
# holding the scan, a bad file stops korvel before the terminal. With the hold
# a keyed carrier is held until the resume delay after it drops: one hit per
# transmission, each hold's end with its time on air in the journal; with
# hold_max a carrier that never drops is held that long each pass. With both
# settings, l and n typed into the save prompt are letters of the name.
#
#   tests/e2e/tmux_steering.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_steering
. "$(dirname "$0")/common.sh"

start() {  # start ENV... : korvel on the scan file, the frame log in sim.log
  rm -f "$work/exit.txt" "$work/sim.log"
  tmux -L "$sock" kill-session -t e2e 2>/dev/null || true
  tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
    "cd '$work' && env $* '$sim' --band band.txt --log sim.log -- '$korvel' scan.dat/1; echo \$? > exit.txt; sleep 600"
}
quit() {
  keys Escape
  wait_exit "$work/exit.txt" 10 || fail "ESC did not end korvel"
}
tunes_of() {  # tunes_of MHZ [FROM_LINE]: set-frequency lines of the frame log from a line on
  tail -n +"${2:-1}" "$work/sim.log" | grep -c "set-frequency $1" || true
}

# ------------------------------------------------------------------ lockouts
cat >"$work/band.txt" <<'EOF2'
145.100   30   100   0
145.400   80   100   0
EOF2
printf 'FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n' >"$work/scan.dat"
lock=$work/lockout.txt
printf '# birdies\n' >"$lock"

start KORVEL_LOCKOUT="$lock" KORVEL_JOURNAL="$work/journal.csv"
wait_row 25 30 '^Screen 1  Pass: 3 '
[[ "$(row 25)" =~ ^Screen\ 1\ \ Pass:\ 3\ +Locked:\ 0\  ]] || fail "no lockout count on row 25"

# `l` while the live line shows a hit: that frequency is locked out.
lock_live() {  # lock_live WANT_LINES
  local i
  for ((i = 0; i < 50; i++)); do
    if [[ "$(row 24)" =~ ^145\.[14]00\ \ \ [0-9:]{8}\ +[0-9]+\  ]]; then
      keys l
      sleep 0.5
      [ "$(grep -vc '^#' "$lock")" -ge "$1" ] && return 0
    fi
    sleep 0.05
  done
  fail "l never locked out a live hit"
}
lock_live 1
first=$(grep -v '^#' "$lock" | head -1 | cut -d' ' -f1)
[[ "$first" =~ ^145\.[14]00$ ]] || fail "lockout line: '$(cat "$lock")'"
grep -q "^$first  # locked out [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-Z]" -E "$lock" ||
  fail "the line has no date and time: '$(cat "$lock")'"
mark=$(($(wc -l <"$work/sim.log") + 10))  # the step under way may still end
wait_row 25 10 'Locked: 1 '
sleep 2
[ "$(tunes_of "${first}000" "$mark")" -eq 0 ] || fail "$first tuned after its lockout"
[ "$(tunes_of 145.250000 "$mark")" -ge 5 ] || fail "the scan stopped"
# Heard, so its log row stays.
screen_now | grep -q "^ $first " || fail "$first left the log"

# The other hit, then a third `l` that finds nothing new (the latest hit is locked out).
lock_live 2
wait_row 25 10 'Locked: 2 '
keys l
sleep 1
[ "$(grep -vc '^#' "$lock")" -eq 2 ] || fail "a third l added a line: $(cat "$lock")"
cp "$lock" "$work/lockout_after_two.txt"
quit
grep -c '^lockout,.*,key,' "$work/journal.csv" | grep -qx 2 || fail "journal: $(grep ^lockout "$work/journal.csv")"
# korvel-report reads the lockout records and rebuilds the log of every hit.
"$build/korvel-report" "$work/journal.csv" --s "$work/report.txt" >/dev/null 2>"$work/report_err.txt" ||
  fail "korvel-report: $(cat "$work/report_err.txt")"
grep -q "$first" "$work/report.txt" || fail "the report lost $first: $(cat "$work/report.txt")"

# A restart with the same file skips both from the first pass.
start KORVEL_LOCKOUT="$lock"
wait_row 25 30 '^Screen 1  Pass: 4 +Locked: 2 '
[ "$(tunes_of 145.100000)" -eq 0 ] && [ "$(tunes_of 145.400000)" -eq 0 ] ||
  fail "a locked-out frequency was tuned after the restart"
[ "$(tunes_of 145.250000)" -ge 4 ] || fail "145.250 is not scanned"
# A line another korvel (here the shell) appends counts from the next step on.
echo "145.250  # locked out elsewhere" >>"$lock"
wait_row 25 10 'Locked: 3 '
mark=$(($(wc -l <"$work/sim.log") + 10))
wait_row 24 10 '^- all frequencies locked out: ESC quit'
[ "$(tunes_of 145.250000 "$mark")" -eq 0 ] || fail "145.250 tuned after another writer locked it out"
quit

# A FIFO put in place of a missing lockout file is refused at `l`: no hang,
# the scan goes on and ESC ends it.
fifo=$work/fifo_lockout.txt
start KORVEL_LOCKOUT="$fifo"
wait_row 25 30 '^Screen 1  Pass: 2 '
mkfifo "$fifo"
for ((i = 0; i < 50; i++)); do
  if [[ "$(row 24)" =~ ^145\.[14]00\ \ \ [0-9:]{8}\ +[0-9]+\  ]]; then
    keys l
    break
  fi
  sleep 0.05
done
wait_row 24 10 '^- lockout file: Path/File access error'
mark=$(wc -l <"$work/sim.log")
sleep 3  # the message stands for 1 s
[ "$(tunes_of 145.250000 "$mark")" -ge 3 ] || fail "the scan stopped after l on a FIFO"
quit
[ -p "$fifo" ] || fail "the FIFO was replaced"

# A line that cannot be read stops korvel before the terminal and the port.
printf '145.100\n145.2.5\n' >"$work/bad.txt"
refuses_file KORVEL_LOCKOUT "$work/bad.txt" \
  "bad.txt.*line 2: \"145.2.5\" is not a frequency in MHz" "a bad lockout file"

# ---------------------------------------------------------------------- hold
# A station that talks 4 s in every 10, and a quiet frequency.
cat >"$work/band.txt" <<'EOF2'
145.400   80   100   0   4/6
EOF2
printf 'FM\r\n100\r\n145.100\r\n145.400\r\n' >"$work/scan.dat"
rm -f "$work/journal.csv"
start KORVEL_HOLD=1.5 KORVEL_JOURNAL="$work/journal.csv"
wait_row 24 20 '^145\.400   HOLD  S 80 +[1-9] s held'
screen_now >"$work/hold_screen.txt"
# Three transmissions (the first may begin before the scan does).
sleep 24
screen_now >"$work/end_screen.txt"
quit

# The frame log: after each hold's tune of 145.400, the next tune comes 1.5 s
# after its last open squelch, and a step or two more (a loaded machine's
# steps run late; a hold that missed its end would take another 1.5 s).
awk '
  /set-frequency/ {
    if (held && last_open > 0) {
      gap = $1 - last_open
      if (gap < 1.5 || gap > 1.5 + 1.0) { print "gap " gap " at " $1; bad = 1 }
      holds++
    }
    held = ($0 ~ /145.400000/); last_open = 0; next
  }
  /reply squelch open/ { if (held) last_open = $1 }
  END { if (bad || holds < 2) { print "holds " holds; exit 1 } }
' "$work/sim.log" || fail "the hold did not end 1.5 s after the carrier dropped"

# One hit per transmission: the log's hits and the journal's hit records agree,
# each hold ended by a hold record with its time on air (a transmission is 4 s;
# the first may be cut by the start).
hits=$(grep -c '^hit,.*,hold,' "$work/journal.csv")
[ "$hits" -ge 2 ] || fail "journal hits: $hits"
logged=$(sed -n 4p "$work/hold_screen.txt" | awk '{print $2}')
row_hits=$(sed -n 4p "$work/end_screen.txt" | awk '{print $2}')
[ "$row_hits" = "$hits" ] || fail "the log shows $row_hits hits, the journal $hits"
[ "$(grep -c '^hold,.*,end,' "$work/journal.csv")" = "$hits" ] || fail "a hold without its end"
grep '^hold,.*,end,' "$work/journal.csv" | tail -n +2 | cut -d, -f11 | while read -r ms; do
  [ "$ms" -ge 3000 ] && [ "$ms" -le 4300 ] || fail "a transmission's time on air: $ms ms"
done
[ "$logged" -ge 1 ] || fail "no log row during the hold"

# A carrier that never drops, with hold_max: each hold ends 2 s after it began
# and the scan goes on to 145.100 before holding 145.400 again.
cat >"$work/band.txt" <<'EOF2'
145.400   80   100   0
EOF2
start KORVEL_HOLD=1 KORVEL_HOLD_MAX=2
wait_row 24 20 '^145\.400   HOLD  S 80 +1 s held'
sleep 9
quit
awk '
  /set-frequency/ {
    if (held) {
      gap = $1 - tuned
      if (gap < 2.0 || gap > 2.0 + 1.0) { print "gap " gap " at " $1; bad = 1 }
      holds++
    }
    held = ($0 ~ /145.400000/); tuned = $1
  }
  END { if (bad || holds < 3) { print "holds " holds; exit 1 } }
' "$work/sim.log" || fail "hold_max did not end the holds of a stuck carrier"

# l and n typed into the save prompt are letters of the name, with both settings on.
start KORVEL_HOLD=1 KORVEL_HOLD_MAX=2 KORVEL_LOCKOUT="$work/prompt_lock.txt"
wait_row 24 20 '^145\.400   HOLD  S 80 '
save_key s
keys -l "evening.log"
keys Enter
for ((i = 0; i < 50; i++)); do
  [ -f "$work/evening.log" ] && break
  sleep 0.1
done
[ -f "$work/evening.log" ] || fail "no evening.log: $(ls "$work" | tr "\n" " ")"
[ ! -e "$work/eveig.og" ] || fail "l and n were taken out of the name"
wait_row 24 20 '^145\.400   HOLD  S 80 '
[ ! -e "$work/prompt_lock.txt" ] || fail "the prompt's l locked out: $(cat "$work/prompt_lock.txt")"
[[ "$(row 25)" =~ Locked:\ 0\  ]] || fail "row 25: $(row 25)"
quit

if [ -n "${KORVEL_E2E_KEEP:-}" ]; then
  cp "$work/hold_screen.txt" "$work/lockout_after_two.txt" "$work/journal.csv" "$KORVEL_E2E_KEEP/"
fi
echo "$name: ok"
