#!/usr/bin/env bash
# A network line that comes back, in an 80 x 25 tmux pane, with the reconnect
# setting: ser2net (tcp:) and rigctld (rigctld:) are each killed under a
# running korvel and started again on the same port. korvel shows "- line
# lost, reconnecting" on row 24, dials again with backoff, goes on scanning
# once the server is back (rigctld asked for its \dump_state again), and the
# journal holds a line record lost and one back. A server that never comes back
# ends korvel once the setting's seconds have passed, as a hang-up does
# without the setting. ESC while an attempt waits on a host that never
# answers ends korvel at once, not when the attempt's time-out comes. A peer
# that takes every call and drops it is one loss, given up on in time.
#
#   tests/e2e/tmux_reconnect.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_reconnect
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/servers.sh"
need_tool ser2net ser2net
need_tool rigctld libhamlib-utils
need_tool python3 python3

cat >"$work/band.txt" <<'EOF2'
145.100   30   100   0
145.400   80   100   0
EOF2
printf 'FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n' >"$work/plan.dat"

# korvel in a fresh pane on COM1=$1, reconnecting for $2 s, journal j.csv.
start_reconnecting() {
  rm -f "$work/j.csv"
  start_korvel "$1" "plan.dat /1" "KORVEL_RECONNECT='$2' KORVEL_JOURNAL=j.csv"
}

# Kills server $1 (pid $2), checks the row-24 message and that korvel keeps
# running without it for $3 s; the caller starts the server again.
lose_server() {
  kill "$2"
  wait "$2" 2>/dev/null || true
  wait_row 24 10 '^- line lost, reconnecting {13}  +KEYS: P to print'
  sleep "$3"
  [ ! -s "$work/exit.txt" ] || fail "korvel ended while $1 was away: $(cat "$work/stderr.txt")"
  [[ "$(row 24)" == "- line lost, reconnecting"* ]] || fail "the message went while $1 was away"
}

# After the server is back: the KEYS line again, the scan two passes on, ESC
# ends it cleanly, the journal has the line records; with $1, CAT off reached
# the radio logging there (a byte line passes it; rigctld keeps CAT to itself).
back_and_quit() {
  local before
  before=$(pass_now)
  wait_row 24 40 '^ +KEYS: P to print|^ 145\.'
  wait_row 25 40 "^Screen 1  Pass: $((before + 2)) "
  keys Escape
  [ "$(wait_exit 10)" = 0 ] || fail "ESC after the line came back did not end with status 0"
  [ "$(grep -c '^line,.*,lost,' "$work/j.csv")" = 1 ] || fail "journal: $(cat "$work/j.csv")"
  [ "$(grep -c '^line,.*,back,' "$work/j.csv")" = 1 ] || fail "journal: $(cat "$work/j.csv")"
  grep -q '^end,.*,esc,' "$work/j.csv" || fail "journal end: $(tail -n 1 "$work/j.csv")"
  # The loss was made good: standard error does not report it as the run's fault.
  grep -q "closed the connection" "$work/stderr.txt" &&
    fail "standard error reports the loss after the line came back: $(cat "$work/stderr.txt")"
  [ -n "${1:-}" ] || return 0
  local i
  for ((i = 0; i < 50; i++)); do grep -q cat-off "$1" && return 0; sleep 0.1; done
  fail "CAT off never reached the radio"
}

# rigctld -m 1010 on the radio's line at port $rig_port, verbose into
# rigctld-$1.txt (sets rig_pid).
verbose_rigctld() {
  serve_rigctld "$rig_port" "$work/rigctld-$1.txt" -m 1010 -r "$radio_line" -s 4800 -vvvvv
}

# --- ser2net restarted under a running korvel
serve_radio --band "$work/band.txt" --log "$work/tcp.log"
net_port=$(free_port)
serve_ser2net "$net_port"
start_reconnecting "tcp:127.0.0.1:$net_port" 120
wait_row 25 20 '^Screen 1  Pass: 2 '
lose_server ser2net "$net_pid" 4
tuned_while_away=$(frequencies "$work/tcp.log" | wc -l)
serve_ser2net "$net_port"
back_and_quit "$work/tcp.log"
[ "$(frequencies "$work/tcp.log" | wc -l)" -gt "$tuned_while_away" ] || fail "no tune after ser2net came back"
stop_servers

# --- rigctld restarted under a running korvel: its opening is asked again
serve_radio --band "$work/band.txt" --log "$work/rig.log"
rig_port=$(free_port)
verbose_rigctld first
start_reconnecting "rigctld:127.0.0.1:$rig_port" 120
wait_row 25 40 '^Screen 1  Pass: 2 '
lose_server rigctld "$rig_pid" 3
verbose_rigctld second
back_and_quit
grep -aq 'cmd=dump_state' "$work/rigctld-second.txt" || fail "the restarted rigctld was never asked \\dump_state"
stop_servers

# --- ESC while korvel dials a port that never answers (its backlog full)
serve_radio --band "$work/band.txt"
net_port=$(free_port)
serve_ser2net "$net_port"
start_reconnecting "tcp:127.0.0.1:$net_port" 120
wait_row 25 20 '^Screen 1  Pass: 2 '
kill "$net_pid"
wait "$net_pid" 2>/dev/null || true
wait_row 24 10 '^- line lost, reconnecting'
python3 "$root/tests/e2e/deaf_listener.py" "$net_port" >"$work/deaf.txt" 2>&1 &
servers+=("$!")
for ((i = 0; i < 100; i++)); do grep -q ready "$work/deaf.txt" && break; sleep 0.1; done
grep -q ready "$work/deaf.txt" || fail "the deaf listener: $(cat "$work/deaf.txt")"
# An attempt in progress: korvel's socket to the port waits in SYN-SENT (state 02).
syn_sent() {
  awk -v p="$(printf ':%04X' "$net_port")" '$4 == "02" && substr($3, length($3) - 4) == p' \
    /proc/net/tcp | grep -q .
}
for ((i = 0; i < 200; i++)); do syn_sent && break; sleep 0.05; done
syn_sent || fail "korvel never dialled the deaf port again"
esc_at=$(date +%s%N)
keys Escape
[ "$(wait_exit 10)" = 0 ] || fail "ESC during an attempt did not end with status 0"
took_ms=$((($(date +%s%N) - esc_at) / 1000000))
# The attempt's own time-out is 3 s.
[ "$took_ms" -lt 1500 ] || fail "ESC during an attempt took $took_ms ms to end korvel"
echo "tmux_reconnect: ESC during an attempt ended korvel in $took_ms ms"
grep -q '^end,.*,esc,' "$work/j.csv" || fail "journal end: $(tail -n 1 "$work/j.csv")"
stop_servers

# --- a peer that takes every call and drops it (a server whose radio is gone):
# one loss, counted from the first hang-up, given up after the setting's 20 s
serve_radio --band "$work/band.txt"
net_port=$(free_port)
serve_ser2net "$net_port"
start_reconnecting "tcp:127.0.0.1:$net_port" 20
wait_row 25 20 '^Screen 1  Pass: 2 '
kill "$net_pid"
wait "$net_pid" 2>/dev/null || true
lost_at=$SECONDS
python3 -c '
import socket, sys
l = socket.socket(); l.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
l.bind(("127.0.0.1", int(sys.argv[1]))); l.listen(8)
print("ready", flush=True)
while True:
    c, _ = l.accept(); print("call", flush=True); c.close()' "$net_port" >"$work/flapper.txt" 2>&1 &
servers+=("$!")
status=$(wait_exit 40)
took=$((SECONDS - lost_at))
calls=$(grep -c '^call$' "$work/flapper.txt" || true)
[ "$status" = 1 ] || fail "against a peer that drops every call: exit status $status"
[ "$took" -ge 19 ] && [ "$took" -le 25 ] || fail "gave up $took s after the loss, the setting is 20 s"
[ "$calls" -ge 2 ] && [ "$calls" -le 6 ] || fail "$calls calls in 20 s: the backoff did not hold"
[ "$(grep -c '^line,.*,lost,' "$work/j.csv")" = 1 ] || fail "journal: $(grep '^line,' "$work/j.csv")"
grep -q '^line,.*,back,' "$work/j.csv" && fail "a call the peer dropped counted as back"
grep -q "gave up dialling the line again after 20 s (KORVEL_RECONNECT=20)\$" "$work/stderr.txt" ||
  fail "standard error does not say that korvel gave up: $(cat "$work/stderr.txt")"
echo "tmux_reconnect: a peer that drops every call: given up after $took s, $calls calls"
stop_servers

# --- ser2net gone for good: korvel gives up after the setting's 5 s
serve_radio --band "$work/band.txt"
net_port=$(free_port)
serve_ser2net "$net_port"
start_reconnecting "tcp:127.0.0.1:$net_port" 5
wait_row 25 20 '^Screen 1  Pass: 2 '
lost_at=$SECONDS
lose_server ser2net "$net_pid" 1
status=$(wait_exit 15)
[ "$status" = 1 ] || fail "korvel gave up with exit status $status"
[ $((SECONDS - lost_at)) -ge 4 ] || fail "korvel gave up after $((SECONDS - lost_at)) s, before its 5 s"
screen_now | grep -Eq 'error in [a-z-]+ function +57' || fail "no I/O error on the screen after giving up"
grep -q "gave up dialling the line again after 5 s (KORVEL_RECONNECT=5)\$" "$work/stderr.txt" ||
  fail "standard error does not say that korvel gave up: $(cat "$work/stderr.txt")"
grep -q "): 127.0.0.1 port $net_port closed the connection\$" "$work/stderr.txt" ||
  fail "standard error does not say that ser2net went away: $(cat "$work/stderr.txt")"
grep -q '^end,.*,error,57,' "$work/j.csv" || fail "journal end: $(tail -n 1 "$work/j.csv")"

echo "tmux_reconnect: ok"
