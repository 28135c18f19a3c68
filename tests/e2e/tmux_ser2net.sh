#!/usr/bin/env bash
# korvel on a raw TCP stream, in an 80 x 25 tmux pane: ser2net publishes the
# simulated radio's line on a loopback port and korvel is on
# tcp:127.0.0.1:PORT. The same file scan as on the direct line gives the same
# frame log; killing ser2net mid-scan ends korvel as a hung-up line does.
#
#   tests/e2e/tmux_ser2net.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_ser2net
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/servers.sh"
need_tool ser2net ser2net

cat >"$work/band.txt" <<'EOF2'
145.100   30   100   0
145.400   80   100   0
EOF2
printf 'FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n' >"$work/plan.dat"

# Runs the file scan on COM1=$1 until pass 3, then ESC; the radio logs to $2.
scan_three_passes() {
  start_korvel "$1" "plan.dat /1"
  wait_row 25 20 '^Screen 1  Pass: 3 '
  keys Escape
  [ "$(wait_exit 10)" = 0 ] || fail "the scan on $1 did not end with status 0"
  [ ! -s "$work/stderr.txt" ] || fail "stderr: $(cat "$work/stderr.txt")"
  # Through a serial server the last frame may still be on its way when korvel has ended.
  local i
  for ((i = 0; i < 50; i++)); do
    grep -q cat-off "$2" && return 0
    sleep 0.1
  done
  fail "CAT off never reached the radio on $1"
}

# --- the direct line
serve_radio --band "$work/band.txt" --log "$work/direct.log"
scan_three_passes "$radio_line" "$work/direct.log"
stop_servers

# --- the same through ser2net
serve_radio --band "$work/band.txt" --log "$work/tcp.log"
net_port=$(free_port)
serve_ser2net "$net_port"
scan_three_passes "tcp:127.0.0.1:$net_port" "$work/tcp.log"
stop_servers

# Both runs end at an ESC pressed at their own moment: compare what came before.
frames "$work/direct.log" >"$work/direct.frames"
frames "$work/tcp.log" >"$work/tcp.frames"
n=$(($(wc -l <"$work/direct.frames") < $(wc -l <"$work/tcp.frames") ? $(wc -l <"$work/direct.frames") : $(wc -l <"$work/tcp.frames")))
n=$((n - 6))
[ "$n" -ge 30 ] || fail "only $n frames to compare"
head -n "$n" "$work/direct.frames" >"$work/direct.head"
head -n "$n" "$work/tcp.frames" >"$work/tcp.head"
diff "$work/direct.head" "$work/tcp.head" >"$work/frames.diff" ||
  fail "the frame logs differ: $(head -n 20 "$work/frames.diff")"
grep -q 'reply smeter' "$work/tcp.head" || fail "no S-meter reply in the frame log"
for log in direct tcp; do
  last=$(grep -v 'line end' "$work/$log.frames" | tail -n 1)
  [[ "$last" == cat-off* ]] || fail "$log: the last frame was not CAT off: $last"
done

# --- ser2net killed mid-scan: the line has hung up, the handler in force ends korvel
serve_radio --band "$work/band.txt"
net_port=$(free_port)
serve_ser2net "$net_port"
start_korvel "tcp:127.0.0.1:$net_port" "plan.dat /1"
wait_row 25 20 '^Screen 1  Pass: 2 '
kill_mid_scan "$net_pid" ser2net "): 127.0.0.1 port $net_port closed the connection"

echo "tmux_ser2net: ok"
