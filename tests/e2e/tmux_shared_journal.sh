#!/usr/bin/env bash
# One journal shared by two runs at once: korvel /1 and korvel /2, each against
# its own simulated FT-736R in a tmux pane, with one `journal` line in the
# configuration file naming a file on a small tmpfs (mounted in a private mount
# namespace). Each saves its W file; then the tmpfs is filled to the last page
# for a few seconds, so that writes fail and some are cut short; then both end
# with ESC. Checks that the file has one header, that every hit the radios
# reported is either in the journal under its run's id or counted lost in that
# run's end record (no run took away the other's records), that each run
# counts its lost records on standard error and ends with status 3, and that
# korvel-report gives each run's W file back byte for byte.
#
#   tests/e2e/tmux_shared_journal.sh [BUILD_DIR]      (default: build)
set -euo pipefail

# A mount namespace of our own, so that the tmpfs is nobody else's (as root, or
# as a user mapped to root in a user namespace of its own).
if [ -z "${KORVEL_E2E_PRIVATE_MOUNTS:-}" ]; then
  ns=(-m --propagation private)
  [ "$(id -u)" = 0 ] || ns=(-r "${ns[@]}")
  exec env KORVEL_E2E_PRIVATE_MOUNTS=1 unshare "${ns[@]}" "$0" "$@"
fi

name=tmux_shared_journal
. "$(dirname "$0")/common.sh"
report=$build/korvel-report
[ -x "$report" ] || { echo "$name: $report is missing" >&2; exit 2; }

disk=$work/disk
mkdir -p "$disk" "$work/config/korvel" "$work/one" "$work/two"
mount -t tmpfs -o size=256k,mode=0755 korvel-e2e "$disk" || { echo "$name: cannot mount a tmpfs" >&2; exit 2; }
trap 'umount "$disk" 2>/dev/null || true; cleanup' EXIT
j=$disk/journal.csv
echo "journal = $j" >"$work/config/korvel/korvel.conf"

cat >"$work/one/band.txt" <<'EOF2'
145.100   30   100   0
145.250   60   100   0
145.400   80   100   0
EOF2
cat >"$work/two/band.txt" <<'EOF2'
144.100   40   100   0
144.250   70   100   0
144.400   20   50    0
EOF2

# The helpers of common.sh act on the pane of session $target.
target=e2e
screen_now() { tmux -L "$sock" capture-pane -p -t "$target"; }
keys() { tmux -L "$sock" send-keys -t "$target" "$@"; }

start_korvel() {  # session directory port
  tmux -L "$sock" new-session -d -s "$1" -x 80 -y 25 \
    "cd '$2' && XDG_CONFIG_HOME='$work/config' '$sim' --com $3 --band band.txt --log sim.log -- '$korvel' /$3 2>stderr.txt; echo \$? > exit.txt; sleep 600"
}
plan() {  # start stop mode-letter
  wait_row 8 10 '^- Start Frequency\(MHz\)\?'
  keys "$1" Enter
  wait_row 9 5 '^- Stop Frequency'
  keys "$2" Enter
  wait_row 10 5 '^- Step Size'
  keys 25 Enter
  wait_row 11 5 '^- Scan Delay'
  keys 100 Enter
  wait_row 12 5 '^- Mode Letter'
  keys "$3" Enter
}

start_korvel e2e "$work/one" 1
start_korvel e2e2 "$work/two" 2
target=e2e plan 145 145.5 f
target=e2e2 plan 144 144.5 f
target=e2e wait_row 25 30 '^Screen 1  Pass: 3 '
target=e2e2 wait_row 25 30 '^Screen 1  Pass: 3 '

# --- each saves its W file while the other writes on
for target in e2e e2e2; do
  save_key w
  keys saved.w Enter
  wait_row 24 10 'KEYS: P to print'
done

# --- the disk fills for a while: writes fail, one may be cut short, then room again
sleep 2
dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
for target in e2e e2e2; do wait_row 24 30 'Journal Write Error'; done
sleep 3
rm -f "$disk/filler"
for target in e2e e2e2; do
  p=$(pass_now)
  wait_row 25 30 "^Screen 1  Pass: +$((p + 2)) "
done
for target in e2e e2e2; do keys Escape; done
wait_exit "$work/one/exit.txt" 10 || fail "korvel /1 did not end after ESC"
wait_exit "$work/two/exit.txt" 10 || fail "korvel /2 did not end after ESC"
# Records the full disk refused: the exit status says so.
[ "$(cat "$work/one/exit.txt")" = 3 ] && [ "$(cat "$work/two/exit.txt")" = 3 ] ||
  fail "exit statuses $(cat "$work/one/exit.txt") and $(cat "$work/two/exit.txt")"

# --- one header, two runs, each record under its run's id
[ "$(grep -c '^record,' "$j")" = 1 ] || fail "$(grep -c '^record,' "$j") header lines"
head -1 "$j" | grep -q '^record,time,.*,lost,run_id,name,priority$' || fail "header: $(head -1 "$j")"
[ "$(grep -c '^run,' "$j")" = 2 ] || fail "two run records expected: $(grep '^run,' "$j")"
id_of() { awk -F, -v p="COM$1=" '$1 == "run" && index($4, p) == 1 { print $21 }' "$j"; }
number_of() { awk -F, -v p="COM$1=" '$1 == "run" { n++ } $1 == "run" && index($4, p) == 1 { print n }' "$j"; }
lost_total=0
for port in 1 2; do
  dir=$work/one
  [ "$port" = 2 ] && dir=$work/two
  id=$(id_of "$port")
  [[ "$id" =~ ^[0-9a-f]{16}$ ]] || fail "run id of korvel /$port: '$id'"
  lost=$(awk -F, -v id="$id" '$1 == "end" && $21 == id { print $20 }' "$j")
  [ -n "$lost" ] || fail "no end record of korvel /$port"
  hits=$(awk -F, -v id="$id" '$1 == "hit" && $21 == id' "$j" | wc -l)
  opened=$(grep -c 'squelch.*open' "$dir/sim.log" || true)
  # Every open squelch is a hit record or counted lost (the last may have been
  # asked as ESC came).
  [ $((hits + lost)) -ge $((opened - 1)) ] && [ $((hits + lost)) -le "$opened" ] ||
    fail "korvel /$port: $opened open squelches, $hits hit records and $lost lost"
  lost_total=$((lost_total + lost))
  grep -qx "korvel: the journal $j: $lost records\? not written: No space left on device" "$dir/stderr.txt" ||
    fail "korvel /$port lost $lost records; standard error: $(cat "$dir/stderr.txt")"
done
[ "$lost_total" -gt 0 ] || fail "the full disk refused no record"

# --- korvel-report reads the shared file and gives each run's W file back
"$report" "$j" --summary >"$work/summary.txt" 2>"$work/report.err" ||
  fail "korvel-report: $(cat "$work/report.err")"
grep -q '^Period: .*, 2 runs, ' "$work/summary.txt" || fail "summary: $(cat "$work/summary.txt")"
for port in 1 2; do
  dir=$work/one
  [ "$port" = 2 ] && dir=$work/two
  id=$(id_of "$port")
  awk -F, -v id="$id" '{ print } $1 == "save" && $16 == "W" && $21 == id { exit }' "$j" >"$work/upto.$port"
  "$report" "$work/upto.$port" --run "$(number_of "$port")" --w "$work/rebuilt.$port" ||
    fail "korvel-report --run for korvel /$port failed"
  cmp "$dir/saved.w" "$work/rebuilt.$port" ||
    fail "rebuilt W file of korvel /$port differs: $(diff "$dir/saved.w" "$work/rebuilt.$port" | head -5)"
done
echo "$name: ok (one header, $lost_total records lost and counted, both W files rebuilt byte for byte)"
