#!/usr/bin/env bash
# Terminals that are not the usual 80 x 25 UTF-8 xterm, against the real korvel
# in a tmux pane: TERM=dumb (no cursor addressing) runs without a screen as an
# unset TERM does; LC_ALL=C draws and leaves its last page in ASCII; names
# beyond ASCII reach the disk as typed and the screen as the PC can show them;
# a narrow pane shows the whole too-small notice, wrapped.
#
#   tests/e2e/tmux_terminals.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_terminals
. "$(dirname "$0")/common.sh"

cat >"$work/band.txt" <<'EOF'
145.050   40   100   0
EOF
printf 'FM\r\n100\r\n145.050\r\n145.075\r\n' >"$work/scan.dat"

start() {
  tmux -L "$sock" kill-session -t e2e 2>/dev/null || true
  rm -f "$work/exit.txt" "$work/err.txt" "$work/sim.log"
  tmux -L "$sock" new-session -d -s e2e -x "$1" -y "$2" "cd '$work' && $3; echo \$? > exit.txt; sleep 600"
}

frames() {
  local n
  n=$(grep -c 'squelch-query' "$work/sim.log" 2>/dev/null) || true
  echo "${n:-0}"
}

# --- TERM=dumb: the notice of an unset TERM, no screen, and the scan goes on
for term in unset dumb; do
  if [ "$term" = unset ]; then run="env -u TERM"; else run="env TERM=$term"; fi
  start 80 25 "$run '$sim' --band band.txt --log sim.log -- '$korvel' scan.dat /1 2>err.txt"
  shown=${term/unset/}
  for ((i = 0; i < 50; i++)); do [ "$(frames)" -ge 5 ] && break; sleep 0.1; done
  [ "$(frames)" -ge 5 ] || fail "TERM=$term: the scan did not run ($(frames) squelch queries)"
  grep -qx "korvel: cannot drive the terminal \"$shown\"; running without a screen" "$work/err.txt" ||
    fail "TERM=$term: no notice on standard error: '$(cat "$work/err.txt")'"
  [ -z "$(screen_now | tr -d ' \n')" ] || fail "TERM=$term: something was drawn"
  kill -TERM "$(korvel_pid)"
  wait_exit "$work/exit.txt" 5 || fail "TERM=$term: korvel did not end on SIGTERM"
  last_frame=$(grep -v 'line end' "$work/sim.log" | tail -n 1)
  [[ "$last_frame" == *cat-off* ]] || fail "TERM=$term: the last frame was not CAT off: $last_frame"
done

# --- LC_ALL=C: the screen and the page left on the normal screen in ASCII
start 80 25 "LC_ALL=C LANG=C '$sim' --band band.txt -- '$korvel' scan.dat /1"
wait_row 2 10 '^=+ SCAN RESULTS =+$'
wait_row 4 10 '^ 145\.050 '
keys Escape
wait_exit "$work/exit.txt" 5 || fail "LC_ALL=C: korvel did not end after ESC"
page=$(screen_now)
[[ "$page" == *"================================ SCAN RESULTS ="* ]] || fail "LC_ALL=C: no ASCII frame on the last page"
[[ "$page" != *"═"* ]] || fail "LC_ALL=C: UTF-8 box lines on a terminal without UTF-8"

# --- names beyond ASCII: used as the bytes given, shown as the PC can show them
cp "$work/scan.dat" "$work/sčan·ü.dat"
start 80 25 "'$sim' --band band.txt -- '$korvel' 'sčan·ü.dat' /1"
wait_row 1 10 '^Scanning Frequencies In: S\?AN·ü\.DAT +MODE: FM '
wait_row 4 10 '^ 145\.050 '
save_key s
keys -l 'é€.txt'
wait_row 24 5 '^- enter filename: é\?\.txt'
keys Enter
wait_row 24 10 '^145\.[0-9]{3}   [0-9:]{8}'
[ -s "$work/é€.txt" ] || fail "no file é€.txt; files: $(ls "$work")"
keys Escape
wait_exit "$work/exit.txt" 5 || fail "korvel did not end after ESC"

# --- a narrow pane: the whole notice, wrapped at its words
start 30 10 "'$korvel' '?'"
wait_row 1 10 '^Korvel needs a terminal of'
notice=$(screen_now | sed 's/ *$//' | grep -v '^$' | tr '\n' ' ')
[ "$notice" = "Korvel needs a terminal of at least 80 x 25 characters " ] ||
  fail "narrow pane: the notice reads '$notice'"

echo "tmux_terminals: ok"
