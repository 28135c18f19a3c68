#!/usr/bin/env bash
# Priority channels on a real run: korvel against the simulated FT-736R in an
# 80 x 25 tmux pane, scanning a quiet band with one priority channel off the
# band, keyed 4 s in every 10. The frame log shows a look at the channel every
# priority_every seconds while it is quiet; keyed, it is heard at a look and
# held (its HOLD line on row 24, its row in the log, a hold hit of its own in
# the journal, marked priority), and the scan goes on after it. A bad priority file stops
# korvel before the terminal.
#
#   tests/e2e/tmux_priority.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_priority
. "$(dirname "$0")/common.sh"

cat >"$work/band.txt" <<'EOF2'
146.520   70   100   0   4/6
EOF2
printf 'FM\r\n100\r\n145.100\r\n145.125\r\n145.150\r\n145.175\r\n145.200\r\n' >"$work/scan.dat"
printf '# the calling channel\n146.520\n' >"$work/priority.txt"
j=$work/journal.csv

tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "cd '$work' && KORVEL_PRIORITY=priority.txt KORVEL_PRIORITY_EVERY=2 KORVEL_HOLD=1 KORVEL_JOURNAL='$j' '$sim' --band band.txt --log sim.log -- '$korvel' scan.dat/1; echo \$? > exit.txt; sleep 600"

wait_row 24 20 '^146\.520   HOLD  S 70 +[1-3] s held'
screen_now >"$work/hold_screen.txt"
# Two transmissions more, and the quiet between them.
sleep 21
keys Escape
wait_exit "$work/exit.txt" 10 || fail "ESC did not end korvel"
[ "$(cat "$work/exit.txt")" = 0 ] || fail "korvel's exit: $(cat "$work/exit.txt")"

# The log's row of the channel, a frequency of no plan entry.
grep -q '^ 146\.520  [1-9]' "$work/hold_screen.txt" || fail "no log row: $(cat "$work/hold_screen.txt")"

# The frame log: each look is a tune of the channel and a squelch query. From
# a look that heard it closed, the next look comes 2 s on, a step late at
# most (it waits for the step under way); looks keep to their grid, so a late
# look's next comes as much early. A look that heard it open is a hold:
# nothing is tuned until it has been closed for 1 s.
awk '
  /set-frequency/ {
    if (look) { print "a look without its query at " $1; bad = 1 }
    if ($0 ~ /146.520000/) {
      if (prev_closed > 0) {
        gap = $1 - prev_closed
        if (gap < 2.0 - 0.6 || gap > 2.0 + 0.6) { print "looks " gap " s apart at " $1; bad = 1 }
        quiet++
      }
      look = 1; at = $1; prev_closed = 0
    } else if (held) {
      if ($1 - last_open < 1.0) { print "a hold ended early at " $1; bad = 1 }
      held = 0
    }
    next
  }
  /squelch-query/ { if (look) { look = 0; asked = 1 }; next }
  /reply squelch/ {
    if (asked) {
      asked = 0
      if ($0 ~ /open/) { held = 1; holds++; prev_closed = 0 } else prev_closed = at
    }
    if (held && $0 ~ /open/) last_open = $1
  }
  END {
    if (quiet < 4 || holds < 2) { print "quiet looks " quiet ", holds " holds; bad = 1 }
    exit bad
  }
' "$work/sim.log" || fail "the looks on the wire"

# Between the looks the scan goes on over the whole plan.
for f in 145.100000 145.200000; do
  [ "$(grep -c "set-frequency $f" "$work/sim.log")" -ge 20 ] || fail "$f was not scanned"
done

# The journal: each transmission one hold hit of the channel, marked priority
# in the last column (no name: the names setting is off), each hold ended.
hits=$(grep -c '^hit,.*,146\.520,146520,70,[0-9]*,hold,.*,,1$' "$j" || true)
[ "$hits" -ge 2 ] || fail "hold hits of the channel: $hits ($(grep '^hit,' "$j"))"
[ "$(grep -c '^hold,.*,146520,.*,end,' "$j")" = "$hits" ] || fail "a hold without its end"
grep -q '^hit,.*,1451[0-9][0-9],' "$j" && fail "a hit of the quiet band"

# A file korvel cannot take stops it before the terminal and the port.
printf '145.100\n145.000-145.100\n' >"$work/bad.txt"
refuses_file KORVEL_PRIORITY "$work/bad.txt" \
  'bad.txt.*line 2: a priority channel is one frequency, not a range' "a bad priority file"
echo "$name: ok"
