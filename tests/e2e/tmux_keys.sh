#!/usr/bin/env bash
# Keys whose escape sequences the terminal's description may not know, under
# TERM=xterm, vt100, linux and screen, against the real korvel and the
# simulated FT-736R in a tmux pane. tmux sends its own (xterm-like) sequences
# whatever TERM says, so each description misses some of them. None of these
# keys may end the program or be typed as text; PgUp and PgDn still flip pages;
# Alt with a key in ESC-prefix form is no key of the scan; the ESC key alone
# still quits.
#
#   tests/e2e/tmux_keys.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_keys
. "$(dirname "$0")/common.sh"

# Keys without a character code that some description lacks (tmux key names).
odd_keys=(Home End PPage NPage IC DC F5 F12 S-Up C-Left)

cat >"$work/band.txt" <<'EOF'
145.050   40   100   0
EOF

pass_number() { [[ "$(row 25)" =~ Pass:\ ([0-9]+) ]] && echo "${BASH_REMATCH[1]}" || echo 0; }

still_running() {
  [ ! -f "$work/exit-$1.txt" ] || fail "TERM=$1: korvel ended (status $(cat "$work/exit-$1.txt")) after $2"
}

for term in xterm vt100 linux screen; do
  tmux -L "$sock" kill-session -t e2e 2>/dev/null || true
  tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
    "cd '$work' && TERM=$term '$sim' --band band.txt --log sim-$term.log -- '$korvel' /1; echo \$? > exit-$term.txt; sleep 600"

  # --- the range dialog: the keys are no answer and no ESC
  wait_row 8 10 '^- Start Frequency\(MHz\)\?'
  for k in "${odd_keys[@]}"; do
    keys "$k"
    sleep 0.1
  done
  keys 145 Enter
  wait_row 9 5 '^- Stop Frequency\(MHz\)\?'
  [ "$(row 8)" = "- Start Frequency(MHz)? 145" ] || fail "TERM=$term: row 8 '$(row 8)'"
  still_running "$term" "the keys in the range dialog"
  keys 145.1 Enter 25 Enter 100 Enter f Enter

  # --- the scan: each key is discarded, the page keys flip pages
  wait_row 25 20 '^Screen 1  Pass: 2 '
  for k in "${odd_keys[@]}"; do
    keys "$k"
    case $k in
      PPage) wait_row 25 5 '^Screen 8 ' ;; # from screen 1 round to the last
      NPage) wait_row 25 5 '^Screen 1 ' ;;
      *) sleep 0.3 ;;
    esac
    still_running "$term" "$k in the scan"
  done
  wait_row 25 5 '^Screen 1 '
  # Alt with a key as PuTTY and rxvt send it: ESC, then the key's sequence
  # (PgUp, F1, Up) or letter, in one write. Alt with a key is no key of the
  # scan: no quit, no page flip, no save prompt.
  for alt in "1b 1b 5b 35 7e" "1b 1b 4f 50" "1b 1b 5b 41" "1b 73"; do
    keys -H $alt
    sleep 0.3
    still_running "$term" "Alt ($alt) in the scan"
    [[ "$(row 25)" =~ ^Screen\ 1\  ]] || fail "TERM=$term: Alt ($alt) flipped the page: $(row 25)"
    [[ ! "$(row 24)" =~ enter\ filename ]] || fail "TERM=$term: Alt ($alt) opened the save prompt"
  done
  before=$(pass_number)
  wait_row 25 10 "^Screen 1  Pass: $((before + 1)) "
  still_running "$term" "the keys in the scan"

  # --- the save prompt: End is no text
  save_key s
  keys ab
  keys End
  keys c
  wait_row 24 5 '^- enter filename: abc'
  keys Enter
  wait_row 24 10 '^145\.[0-9]{3}   [0-9:]{8}'
  [ -f "$work/abc" ] || fail "TERM=$term: no file abc; files: $(ls "$work")"
  if ls "$work" | grep -q '\['; then fail "TERM=$term: a file name holds a sequence: $(ls "$work")"; fi
  rm -f "$work/abc"

  # --- ESC alone still quits
  keys Escape
  wait_exit "$work/exit-$term.txt" 5 || fail "TERM=$term: korvel did not end after ESC"
  [ "$(cat "$work/exit-$term.txt")" = 0 ] || fail "TERM=$term: exit status $(cat "$work/exit-$term.txt")"
  last_frame=$(grep -v 'line end' "$work/sim-$term.log" | tail -n 1)
  [[ "$last_frame" == *cat-off* ]] || fail "TERM=$term: the last frame was not CAT off: $last_frame"
done

echo "tmux_keys: ok"
