#!/usr/bin/env bash
# Prints korvel's figures on a line whose far end floods it (bench/flood_server
# at RATE MB/s, after one quiet second in which the scan starts): for each line
# kind, tcp:, rigctld: and gqrx:, korvel's CPU share over the flood, its peak
# memory, and the time from ESC to the end of the process, as the median and
# the spread (least .. most) of three runs, each beside the same server never
# flooding, and how much of the flood the line took in (TCP holds back what a
# line does not read). Target: ESC within 0.2 s, the CPU bounded. It prints
# figures and checks nothing.
#
#   bench/flood.sh [--seconds N] [--rate MB_PER_S] [BUILD_DIR]   (5 s of flood, 10 MB/s)
#
# Korvel runs in an 80 x 25 tmux pane; its CPU time is read from /proc over the
# flood less its first second, ESC is sent with tmux send-keys and the end is
# seen by polling for the exit status every 10 ms.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=5
rate=10
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" -j4 --target korvel flood_server >/dev/null
korvel=$build/korvel
flood=$build/flood_server
work=$(mktemp -d /tmp/korvel-flood.XXXXXX)
# tmux leaves its server's socket behind when the server is killed: in $work it goes with the rest.
export TMUX_TMPDIR=$work
sock=korvel-flood-$$
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
printf 'FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n' >"$work/plan.dat"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# One run: prints "cpu_percent esc_seconds peak_rss_kb taken_mb_per_s".
run() {  # kind quiet_seconds (1: the flood starts after the first second)
  "$flood" "$1" "$rate" "$2" >"$work/port" 2>"$work/taken" &
  server=$!
  for ((i = 0; i < 50; i++)); do [ -s "$work/port" ] && break; sleep 0.1; done
  rm -f "$work/pid" "$work/exit"
  tmux -L "$sock" kill-server 2>/dev/null || true
  tmux -L "$sock" new-session -d -s bench -x 80 -y 25 \
    "cd '$work' && echo \$\$ >pid && KORVEL_COM1='$1:127.0.0.1:$(head -n 1 "$work/port")' '$korvel' plan.dat /1 2>/dev/null; echo \$? >exit; sleep 60"
  for ((i = 0; i < 100; i++)); do [ -s "$work/pid" ] && break; sleep 0.05; done
  local pid
  pid=$(pgrep -P "$(cat "$work/pid")" korvel)
  sleep 2 # the quiet second, then the first second of the flood
  local t0 t1
  t0=$(cpu_ticks "$pid")
  sleep "$((seconds - 1))"
  t1=$(cpu_ticks "$pid")
  local hwm
  hwm=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$pid/status")
  local start end
  sleep "0.$((RANDOM % 10))"  # ESC at any point of a step
  start=$(date +%s.%N)
  tmux -L "$sock" send-keys -t bench Escape
  while [ ! -s "$work/exit" ]; do sleep 0.01; done
  end=$(date +%s.%N)
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
  local taken
  taken=$(awk '{ print $(NF - 1) }' "$work/taken")
  awk -v c=$((t1 - t0)) -v k="$ticks" -v w=$((seconds - 1)) -v s="$start" -v e="$end" -v h="$hwm" \
    -v t="${taken:-0}" 'BEGIN { printf "%.1f %.3f %d %s\n", 100 * c / k / w, e - s, h, t }'
}

summary() {  # label column values...: "median (least .. most)"
  local label=$1 unit=$2
  shift 2
  printf '%s\n' "$@" | sort -g | awk -v l="$label" -v u="$unit" \
    '{ a[++n] = $1 } END { printf "    %-22s %8s %s   (%s .. %s)\n", l, a[int((n + 1) / 2)], u, a[1], a[n] }'
}

echo "korvel on a flooding line, $(date -u '+%Y-%m-%d %H:%M') UTC, $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "flood $rate MB/s for $seconds s a run, three runs a kind: median (least .. most)"
for kind in tcp rigctld gqrx; do
  for quiet in 1 1000000; do
    cpus=() escs=() rss=() taken=()
    for r in 1 2 3; do
      read -r c e h t < <(run "$kind" "$quiet")
      cpus+=("$c") escs+=("$e") rss+=("$h") taken+=("$t")
    done
    [ "$quiet" = 1 ] && echo "  $kind: flooding" || echo "  $kind: the same server, never flooding"
    summary "korvel CPU" "% of a core" "${cpus[@]}"
    summary "ESC to the end" "s" "${escs[@]}"
    summary "peak memory (RSS)" "kB" "${rss[@]}"
    [ "$quiet" = 1 ] && summary "flood taken in" "MB/s" "${taken[@]}"
  done
done
