#!/usr/bin/env bash
# The journal on a real run: korvel against the simulated FT-736R in a tmux
# pane with KORVEL_JOURNAL set; S, W, F and Y saved in turn; then kill -9 in
# the middle of the scan. Checks that the journal kept every hit the radio
# reported, and that korvel-report rebuilds each key's file byte for byte from
# the journal as it stood right after that save.
#
#   tests/e2e/tmux_journal.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_journal
. "$(dirname "$0")/common.sh"
report=$build/korvel-report
[ -x "$report" ] || { echo "$name: $report is missing" >&2; exit 2; }

# A steady carrier, one on half of the queries, and one that wanders in strength.
cat >"$work/band.txt" <<'EOF2'
145.100   30   100   0
145.250   60   50    0
145.400   80   100   0
EOF2

tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "cd '$work' && KORVEL_JOURNAL='$work/journal.csv' '$sim' --band band.txt --spread 10 --log sim.log -- '$korvel' /1; echo \$? > exit.txt; sleep 600"

wait_row 8 10 '^- Start Frequency\(MHz\)\?'
keys 145 Enter
wait_row 9 5 '^- Stop Frequency'
keys 145.5 Enter
wait_row 10 5 '^- Step Size'
keys 25 Enter
wait_row 11 5 '^- Scan Delay'
keys 100 Enter
wait_row 12 5 '^- Mode Letter'
keys f Enter
wait_row 25 30 '^Screen 1  Pass: 3 '

# --- each key's file, a pass or two apart, so the log differs between them
pass=3
for k in s w f y; do
  save_key "$k"
  keys "saved.$k" Enter
  wait_row 24 10 'KEYS: P to print'
  pass=$((pass + 2))
  wait_row 25 30 "^Screen 1  Pass: $pass "
done

# --- kill -9 in the middle of a pass: nothing gets to close the journal
pane=$(tmux -L "$sock" display -p -t e2e '#{pane_pid}')
simpid=$(ps -o pid= --ppid "$pane" | head -1 | tr -d ' ')
kpid=$(ps -o pid= --ppid "$simpid" | head -1 | tr -d ' ')
[ -n "$kpid" ] || fail "korvel's process not found"
[ "$(ps -o comm= -p "$kpid")" = korvel ] || fail "process $kpid is not korvel"
sleep 1.3
kill -9 "$kpid"
wait_exit "$work/exit.txt" 10 || fail "the pane never finished"

j=$work/journal.csv
head -1 "$j" | grep -q '^record,time,version,port,' || fail "the journal has no header"
grep -q '^end,' "$j" && fail "a killed run cannot have written an end record"
[ "$(grep -c '^run,' "$j")" = 1 ] || fail "one run record expected"
grep -q '^run,[^,]*,[^,]*,COM1=/dev/pts/[0-9]*,145.000,145.500,25,,21,FM,100,' "$j" ||
  fail "run record: $(grep '^run,' "$j")"
[ "$(grep -c '^save,' "$j")" = 4 ] || fail "four save records expected"

# Every open squelch the radio reported became a hit record (the last one may
# have been in flight when the process died).
opened=$(grep -c 'squelch.*open' "$work/sim.log" || true)
hits=$(grep -c '^hit,' "$j")
[ "$opened" -gt 20 ] || fail "the simulator reported only $opened open squelches"
[ "$hits" -ge $((opened - 1)) ] && [ "$hits" -le "$opened" ] ||
  fail "$opened open squelches but $hits hit records"

# --- the keys' files rebuilt from the journal as it stood after each save
for k in s w f y; do
  K=$(echo "$k" | tr a-z A-Z)
  awk -F, -v key="$K" '{ print } $1 == "save" && $16 == key { exit }' "$j" >"$work/upto.$k"
  "$report" "$work/upto.$k" "--$k" "$work/rebuilt.$k" || fail "korvel-report --$k failed"
  cmp "$work/saved.$k" "$work/rebuilt.$k" ||
    fail "rebuilt $K file differs: $(diff <(cat -A "$work/saved.$k") <(cat -A "$work/rebuilt.$k") | head -5)"
done

# --- the same files by the save's number from the whole journal, whatever the
# save's own second held after it; each save record names the file typed
n=0
for k in s w f y; do
  n=$((n + 1))
  K=$(echo "$k" | tr a-z A-Z)
  awk -F, -v n="$n" '$1 == "save" && ++seen == n { print $8 "," $16 }' "$j" | grep -qx "saved.$k,$K" ||
    fail "save record $n does not name saved.$k"
  "$report" "$j" --save "$n" "--$k" "$work/bynumber.$k" 2>"$work/save.err" ||
    fail "korvel-report --save $n --$k failed: $(cat "$work/save.err")"
  cmp "$work/saved.$k" "$work/bynumber.$k" || fail "--save $n --$k differs from the key's $K file"
done
"$report" "$j" --runs | grep -q "save 4: Y .* saved.y$" || fail "--runs: $("$report" "$j" --runs)"

# --- the whole killed journal: every hit is in the rebuilt log
"$report" "$j" --w "$work/all.w" --summary >"$work/summary.txt" 2>"$work/report.err" ||
  fail "korvel-report on the killed journal: $(cat "$work/report.err")"
[ ! -s "$work/report.err" ] || fail "unexpected warnings: $(cat "$work/report.err")"
total=$(awk -F, '{ n += $2 } END { print n }' "$work/all.w")
[ "$total" = "$hits" ] || fail "the rebuilt log holds $total hits, the journal $hits"
grep -q "^Hits:   $hits on 3 frequencies$" "$work/summary.txt" || fail "summary: $(cat "$work/summary.txt")"
echo "$name: ok ($hits hits journalled, 4 files rebuilt byte for byte, also by --save N)"
