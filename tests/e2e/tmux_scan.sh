#!/usr/bin/env bash
# Runs the real korvel against the simulated FT-736R in an 80 x 25 tmux pane,
# as an operator would: the range dialog, a few passes with hits, page flips,
# saving the log with S, and ESC. Reads the screen back and exits non-zero on
# the first thing that differs. Then walks through the five help pages.
#
#   tests/e2e/tmux_scan.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_scan
. "$(dirname "$0")/common.sh"

expect_row() {
  local r=$1 want=$2 got
  got=$(row "$r")
  [ "$got" = "$want" ] || fail "row $r: got '$got', want '$want'"
}

expect_row_re() {
  local r=$1 re=$2 got
  got=$(row "$r")
  [[ "$got" =~ $re ]] || fail "row $r: '$got' does not match /$re/"
}

# Two steady signals, on exact frequencies of the scan, always on the air.
cat >"$work/band.txt" <<'EOF'
145.100   30   100   0
145.400   80   100   0
EOF

tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "cd '$work' && '$sim' --band band.txt --log sim.log -- '$korvel' /1; echo \$? > exit.txt; sleep 600"

# --- the range dialog
wait_row 1 10 '^Korvel Version 1\.7$'
wait_row 8 10 '^- Start Frequency\(MHz\)\?'
keys 145 Enter
wait_row 9 5 '^- Stop Frequency\(MHz\)\?'
keys 145.5 Enter
wait_row 10 5 '^- Step Size Frequency\(KHz, minimum 1 Khz\)\?'
keys 25 Enter
wait_row 11 5 '^- Scan Delay Rate\(Milliseconds, minimum 100\)\?'
keys 100 Enter
wait_row 12 5 '^- Mode Letter: L or U\(LSB or USB\), F\(FM\), N\(FMN\)\?'
keys f Enter

# --- the status screen
frame=$(printf '═%.0s' $(seq 1 32))
heading=' Freq.    Hits .S-Meter.   Time Range  '
wait_row 1 10 '^SCAN: '
expect_row_re 1 '^SCAN: 145\.000 MHz - 145\.500 MHz   Step: 25 KHz    Mode: FM     Started: [0-9]{2}:[0-9]{2}:[0-9]{2}$'
expect_row 2 "$frame SCAN RESULTS ${frame}══"
expect_row 3 "$heading  ${heading%  }"
expect_row 23 "$frame SCAN STATUS ${frame}═══"

# --- a few passes with hits: 145.100 reads 30, 145.400 reads 80
wait_row 25 30 '^Screen 1  Pass: 3 '
expect_row_re 4 '^ 145\.100  [0-9]+ +30   30    [0-9]{2}:[0-9]{2} [0-9]{2}:[0-9]{2}$'
expect_row_re 5 '^ 145\.400  [0-9]+ +80   80    [0-9]{2}:[0-9]{2} [0-9]{2}:[0-9]{2}$'
[ -z "$(row 6)" ] || fail "row 6 should be empty: '$(row 6)'"
expect_row_re 24 '^145\.[0-9]{3}   [0-9]{2}:[0-9]{2}:[0-9]{2}( +[0-9]+)? +KEYS: P to print,  S/W/F/Y save to file$'
expect_row_re 25 '^Screen 1  Pass: [0-9]+ +      PgUp/Dn next screen,  ESC to quit$'

# --- page flips: PgDn to screen 2, PgUp twice wraps to screen 8, PgDn back to 1
keys NPage
wait_row 25 5 '^Screen 2 '
[ -z "$(row 4)" ] || fail "screen 2 should have no log rows: '$(row 4)'"
expect_row 3 "$heading  ${heading%  }"
wait_row 24 5 '^145\.[0-9]{3}   '
keys PPage
wait_row 25 5 '^Screen 1 '
keys PPage
wait_row 25 5 '^Screen 8 '
keys NPage
wait_row 25 5 '^Screen 1 '
expect_row_re 4 '^ 145\.100 '

# --- S: save the text table
save_key s
keys hits.txt
wait_row 24 5 '^- enter filename: hits\.txt'
keys Enter
wait_row 24 10 '^145\.[0-9]{3}   [0-9:]{8}'
[ -f "$work/hits.txt" ] || fail "hits.txt was not written"
tr -d '\r' <"$work/hits.txt" >"$work/hits.lf"
grep -Eq '^Start Time: [0-9]{2}:[0-9]{2}:[0-9]{2}$' "$work/hits.lf" || fail "hits.txt: no start time"
grep -qx 'Freq.      Hits  .S-Meter.   Time Range ' "$work/hits.lf" || fail "hits.txt: no heading"
grep -Eq '^145\.100 +[0-9]+ +30 +30 ' "$work/hits.lf" || fail "hits.txt: no 145.100 row"
grep -Eq '^145\.400 +[0-9]+ +80 +80 ' "$work/hits.lf" || fail "hits.txt: no 145.400 row"
[ "$(wc -l <"$work/hits.lf")" -eq 6 ] || fail "hits.txt: $(wc -l <"$work/hits.lf") lines, want 6"

# --- Y: save a scan file of the logged frequencies, to scan them again below
save_key y
keys heard.dat Enter
wait_row 24 10 '^145\.[0-9]{3}   [0-9:]{8}'
[ "$(tr -d '\r' <"$work/heard.dat" 2>/dev/null)" = $'FM\n100\n145.100\n145.400' ] ||
  fail "heard.dat: '$(cat -A "$work/heard.dat" 2>/dev/null)'"

# --- ESC: CAT off, the program ends with status 0
keys Escape
for ((i = 0; i < 50; i++)); do [ -f "$work/exit.txt" ] && break; sleep 0.1; done
[ -f "$work/exit.txt" ] || fail "korvel did not end after ESC"
[ "$(cat "$work/exit.txt")" = 0 ] || fail "exit status $(cat "$work/exit.txt")"
# The CR behind CAT off may be logged on its own line; the last frame is CAT off.
last_frame=$(grep -v 'line end' "$work/sim.log" | tail -n 1)
[[ "$last_frame" == *cat-off* ]] || fail "the last frame was not CAT off: $last_frame"
grep -q 'cat-on' "$work/sim.log" || fail "CAT was never switched on"

# --- the saved scan file, named apart from the switch in its typed letter case
tmux -L "$sock" kill-session -t e2e 2>/dev/null || true
rm -f "$work/exit.txt"
tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "cd '$work' && '$sim' --band band.txt -- '$korvel' heard.dat /1; echo \$? > exit.txt; sleep 600"
wait_row 1 10 '^Scanning Frequencies In: '
expect_row_re 1 '^Scanning Frequencies In: HEARD\.DAT {17}MODE: FM {4}Started: [0-9]{2}:[0-9]{2}:[0-9]{2}$'
wait_row 25 10 '^Screen 1  Pass: 3 '
expect_row_re 4 '^ 145\.100  [0-9]+ +30   30 '
expect_row_re 5 '^ 145\.400  [0-9]+ +80   80 '
keys Escape
for ((i = 0; i < 50; i++)); do [ -f "$work/exit.txt" ] && break; sleep 0.1; done
[ "$(cat "$work/exit.txt" 2>/dev/null)" = 0 ] || fail "the file scan did not end with status 0"

# --- help: five pages, any key turns one
tmux -L "$sock" kill-session -t e2e 2>/dev/null || true
rm -f "$work/exit.txt"
tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "cd '$work' && '$korvel' '?'; echo \$? > exit.txt; sleep 600"
wait_row 25 10 '^- press any key to continue$'
expect_row 1 'Copyright (C) 2026 the Korvel developers.'
expect_row 7 'Korvel 1.7 HELP'
expect_row 23 ' The scan frequency file should have the following ascii file format:'
keys Down
wait_row 3 5 '^- scan file format with mode type on line 1'
keys x
wait_row 3 5 '^Scan Results provide the following logged information:$'
keys Enter
wait_row 3 5 '^Keystroke Functions are:$'
expect_row 13 '              If keystrokes do not work TURN NUMLOCK OFF.'
keys F1
wait_row 3 5 '^NOTES:$'
expect_row 25 '- press any key to EXIT help'
keys Escape
for ((i = 0; i < 50; i++)); do [ -f "$work/exit.txt" ] && break; sleep 0.1; done
[ "$(cat "$work/exit.txt" 2>/dev/null)" = 0 ] || fail "help did not end with status 0"

echo "tmux_scan: ok"
