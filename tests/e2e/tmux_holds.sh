#!/usr/bin/env bash
# Holds on a real run, journaled as they go: korvel against the simulated
# FT-736R in a tmux pane with the hold and a journal. A W file saved in each of
# two holds is rebuilt byte for byte by korvel-report --save N --w; the live
# page says "holding" during the second; korvel is then killed with -9 in the
# middle of it, and the journal still holds that hold's hit.
#
#   tests/e2e/tmux_holds.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_holds
. "$(dirname "$0")/common.sh"
report=$build/korvel-report
[ -x "$report" ] || { echo "$name: $report is missing" >&2; exit 2; }

# A station that talks 20 s in every 26, its strength wandering, and a quiet frequency.
cat >"$work/band.txt" <<'EOF2'
145.400   70   100   0   20/6
EOF2
printf 'FM\r\n100\r\n145.100\r\n145.400\r\n' >"$work/scan.dat"
j=$work/journal.csv

tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "cd '$work' && KORVEL_HOLD=1.5 KORVEL_JOURNAL='$j' '$sim' --band band.txt --spread 15 -- '$korvel' scan.dat/1; echo \$? > exit.txt; sleep 600"

save_in_hold() {  # save_in_hold NAME: a W file keyed a few seconds into a hold
  wait_row 24 40 '^145\.400   HOLD  S [ 0-9]+ +[3-9] s held'
  save_key w
  keys "$1" Enter
  wait_row 24 10 'KEYS: P to print|HOLD'
  [ -s "$work/$1" ] || fail "$1 was not saved"
}

save_in_hold w1.csv
# The hold ends 1.5 s after the carrier drops; the scan moves on, then holds again.
wait_row 24 40 '^145\.100 '
save_in_hold w2.csv

# --- the live page follows the journal: it says so while the hold lasts
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$report" --serve "127.0.0.1:$port" "$j" >"$work/serve.out" 2>&1 &
serve_pid=$!
holding=
for ((i = 0; i < 50; i++)); do
  holding=$(python3 -c 'import json, sys, urllib.request
print(json.load(urllib.request.urlopen(sys.argv[1], timeout=2)).get("holding"))' \
    "http://127.0.0.1:$port/state.json" 2>/dev/null || true)
  [ "$holding" = 145.400 ] && break
  sleep 0.1
done
kill "$serve_pid"
wait "$serve_pid" || true
[ "$holding" = 145.400 ] || fail "the page does not show the hold: '$holding' $(cat "$work/serve.out")"
wait_row 24 20 '^145\.400   HOLD  S [ 0-9]+ +(1[0-9]|[6-9]) s held'

# --- kill -9 in the middle of the hold
kpid=$(korvel_pid)
[ -n "$kpid" ] || fail "korvel's process not found"
kill -9 "$kpid"
wait_exit "$work/exit.txt" 10 || fail "the pane never finished"
grep -q '^end,' "$j" && fail "a killed run cannot have written an end record"

# Two holds were seen on the screen, the second cut short: each has its hit.
holds=$(grep -c '^hit,.*,145400,' "$j" || true)
[ "$holds" -ge 2 ] || fail "two holds seen, $holds hit records: the killed hold left none"
# The last hit record opens a hold, and no hold end follows it.
last_hit=$(grep -n '^hit,.*,145400,.*,hold,' "$j" | tail -1 | cut -d: -f1 || true)
last_end=$(grep -n '^hold,.*,end,' "$j" | tail -1 | cut -d: -f1 || true)
[ -n "$last_hit" ] && [ "$last_hit" -gt "${last_end:-0}" ] ||
  fail "the killed hold's hit: $(tail -5 "$j")"
"$report" "$j" --w "$work/all.w" 2>"$work/report.err" ||
  fail "korvel-report on the killed journal: $(cat "$work/report.err")"
grep -q "^145.4,$holds," "$work/all.w" || fail "rebuilt row: $(cat "$work/all.w") ($holds holds)"

# --- the W files saved in the holds, rebuilt byte for byte
grep -q '^hold,.*,reading,' "$j" || fail "no reading of a hold was journaled"
n=0
for f in w1.csv w2.csv; do
  n=$((n + 1))
  "$report" "$j" --save "$n" --w "$work/rebuilt.$n" 2>"$work/save.err" ||
    fail "korvel-report --save $n --w failed: $(cat "$work/save.err")"
  cmp "$work/$f" "$work/rebuilt.$n" ||
    fail "--save $n --w differs: $(diff <(cat -A "$work/$f") <(cat -A "$work/rebuilt.$n") | head -5)"
done
# The readings wandered: the held row's lowest and highest differ, neither 0.
IFS=, read -r _ _ low high _ < <(grep '^145.4,' "$work/w2.csv")
[ "$low" -gt 0 ] && [ "$low" -lt "$high" ] || fail "held row: $(cat "$work/w2.csv")"
echo "$name: ok"
