#!/usr/bin/env bash
# korvel in an 80 x 25 tmux pane on a line whose far end floods it at 10 MB/s
# (bench/flood_server: a serial server sending bytes without end, a rigctld or
# a gqrx talking without pause): the scan goes on, ESC ends it within the
# bound with status 0, and korvel's memory stays small. ESC acts at the
# step's key window; the bound is one step without a reply (the program's
# 0.5 s wait) and the closing of the line, with room for a loaded machine.
#
#   tests/e2e/tmux_flood.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_flood
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/servers.sh"
flood=$build/flood_server
[ -x "$flood" ] || { echo "$name: $flood is missing; build the flood_server target" >&2; exit 2; }

# ESC to the end of the process, closing the line included (seconds).
readonly bound=1.0
sanitized=0
if ldd "$build/korvel" | grep -q libasan; then sanitized=1; fi
printf 'FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n' >"$work/plan.dat"

for kind in tcp rigctld gqrx; do
  "$flood" "$kind" 10 >"$work/port.$kind" &
  servers+=("$!")
  for ((i = 0; i < 50; i++)); do [ -s "$work/port.$kind" ] && break; sleep 0.1; done
  port=$(head -n 1 "$work/port.$kind")
  [ -n "$port" ] || fail "$kind: the flood server gave no port"
  start_korvel "$kind:127.0.0.1:$port" "plan.dat /1"
  wait_row 1 15 '^Scanning Frequencies In: PLAN\.DAT '
  sleep 2 # two seconds of flood
  pid=$(korvel_pid)
  [ -n "$pid" ] || fail "$kind: korvel is not running under the flood"
  rss=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$pid/status")
  # AddressSanitizer's shadow and quarantine say nothing of korvel's own buffers.
  [ "$sanitized" = 1 ] || [ "$rss" -lt 20000 ] || fail "$kind: korvel holds $rss kB under the flood"
  start=$(date +%s.%N)
  keys Escape
  status=$(wait_exit 10)
  took=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }')
  [ "$status" = 0 ] || fail "$kind: exit status $status after ESC: $(cat "$work/stderr.txt")"
  awk -v t="$took" -v b="$bound" 'BEGIN { exit !(t <= b) }' ||
    fail "$kind: ESC took $took s to end korvel under the flood (bound $bound s)"
  echo "$name: $kind: ESC ended korvel in $took s, RSS $rss kB"
  stop_servers
done
echo "tmux_flood: ok"
