#!/usr/bin/env bash
# Prints korvel's figures against the simulated FT-736R (build/ft736r-sim), in
# one run: the step period of a quiet and of an all-active plan against the
# line's limit, korvel's CPU share, peak memory and terminal bytes per step,
# the same through tcp: (ser2net) and rigctld: (rigctld -m 1010), the loop a
# user would otherwise script against rigctld on the same line, the quiet run
# again under a competing load on every core, the scan log's Google
# Benchmark, korvel on a flooding line of each kind (bench/flood.sh), and
# korvel-report's peak memory against the journal's size
# (bench/report_memory.sh). It prints figures and checks nothing.
#
#   bench/figures.sh [--seconds N] [BUILD_DIR]   every figure, N s a run (default 30)
#   bench/figures.sh --long SECONDS [BUILD_DIR]  one quiet run, memory every minute
#   bench/figures.sh --rigctld [--seconds N] [BUILD_DIR]  the rigctld: runs only
#   bench/figures.sh --cpu [--seconds N] [BUILD_DIR]  the quiet run and the floor, three times each
#
# Step periods come from the simulator's frame log: the time from one
# set-frequency frame to the next. Korvel runs under script(1) in an 80 x 25
# xterm-256color pseudo-terminal; its CPU time is counted by perf stat over
# the run less its first two seconds (start-up), and so are the terminal bytes.
# The quiet run's share is printed beside build/step_floor's, the same step
# reduced to its system calls and wake-ups.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=30
long=0
korvel_share=0  # the last run_korvel's CPU share, % of a core
rigctld_only=0
cpu_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --long) long=$2; shift 2 ;;
    --rigctld) rigctld_only=1; shift ;;
    --cpu) cpu_only=1; shift ;;
    -h | --help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
build=$(cd "${1:-$root/build}" && pwd)
. "$root/scripts/packages.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
cmake --build "$build" -j6 --target korvel korvel-report ft736r-sim step_floor >/dev/null
sim=$build/ft736r-sim
korvel=$build/korvel

readonly warmup=2 plan_delay_ms=100 delay_ms=5 plan_size=60
readonly plan_delay_s=$(awk -v d="$plan_delay_ms" 'BEGIN { print d / 1000 }')
readonly byte_ms=$(awk 'BEGIN { print 11 * 1000 / 4800 }')  # 8N2: 11 bits a byte
work=$(mktemp -d /tmp/korvel-bench.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- the plan and the two scenes
freqs_khz=()
for ((i = 0; i < plan_size; i++)); do freqs_khz+=($((144000 + 25 * i))); done
{
  printf 'FM\r\n%d\r\n' "$plan_delay_ms"
  for f in "${freqs_khz[@]}"; do awk -v f="$f" 'BEGIN { printf "%.3f\r\n", f / 1000 }'; done
} >"$work/plan.dat"
echo "# nothing on the air" >"$work/quiet.band"
for f in "${freqs_khz[@]}"; do
  awk -v f="$f" 'BEGIN { printf "%.3f 60 100 5\n", f / 1000 }'
done >"$work/active.band"

# --- helpers
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}
wait_for_port() {
  for ((i = 0; i < 100; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing listens on port $1" >&2
  return 1
}
wait_for_file() {
  for ((i = 0; i < 100; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  echo "$1 did not appear" >&2
  return 1
}
steps_in() { grep -c ' set-frequency ' "$1" || true; }

# Step periods of a frame log (ms), skipping the first steps of the start-up:
# prints "count median p95 p99".
step_stats() {
  awk '$2 == "set-frequency" { if (n++ >= 2) print ($1 - t) * 1000; t = $1 }' "$1" | sort -n |
    awk '{ a[++n] = $1 }
      function rank(p,  i) { i = int(p * n); if (i < p * n) i++; if (i < 1) i = 1; return a[i] }
      END { if (n == 0) print 0, 0, 0, 0; else printf "%d %.2f %.2f %.2f\n", n, rank(0.5), rank(0.95), rank(0.99) }'
}

# The line's limit of one step (ms): the dwell, the bytes on the wire at
# 4800 8N2 and the radio's processing delay of each query.
limit_ms() {
  awk -v d="$plan_delay_ms" -v b="$byte_ms" -v p="$delay_ms" -v bytes="$1" -v queries="$2" \
    'BEGIN { printf "%.2f", d + bytes * b + queries * p }'
}

print_steps() {  # label frame_log limit
  local n med p95 p99
  read -r n med p95 p99 < <(step_stats "$2")
  awk -v l="$1" -v n="$n" -v m="$med" -v a="$p95" -v b="$p99" -v lim="$3" 'BEGIN {
    printf "  %-28s median %7.2f ms   p95 %7.2f ms   p99 %7.2f ms   (%d steps)\n", l, m, a, b, n
    if (lim > 0) printf "  %-28s median %7.3f      p95 %7.3f      p99 %7.3f\n", "  ratio to the limit", m / lim, a / lim, b / lim
  }'
}

median_of() { read -r _ med _ _ < <(step_stats "$1"); echo "$med"; }

cpu_ms_of() {  # pid seconds: korvel's CPU time (ms) over the next `seconds`
  local out
  if out=$(perf stat -x, -e task-clock -p "$1" -- sleep "$2" 2>&1 >/dev/null) &&
    [[ $out == *task-clock* ]]; then
    echo "$out" | awk -F, '/task-clock/ { print $1 }'
  else  # without perf: clock ticks of /proc, 10 ms each
    local t0 t1
    t0=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
    sleep "$2"
    t1=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
    echo $(((t1 - t0) * 1000 / $(getconf CLK_TCK)))
  fi
}
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

# Runs korvel on the plan for `seconds` under script(1) and prints its figures.
# Direct: ft736r-sim runs korvel on its own line. With a fifth argument
# korvel runs on that KORVEL_COM1 value, against a simulator already running.
run_korvel() {  # name band limit frame_log [com1]
  local name=$1 band=$2 limit=$3 log=$4 com=${5:-}
  local dir=$work/$name
  mkdir -p "$dir"
  cp "$work/plan.dat" "$dir/plan.dat"
  local inner="echo \$\$ >pid; exec $korvel plan.dat/1"
  local cmd
  if [ -z "$com" ]; then
    cmd="$sim --band $band --delay $delay_ms --log $log -- sh -c '$inner'"
  else
    cmd="KORVEL_COM1=$com sh -c '$inner'"
  fi
  (cd "$dir" && TERM=xterm-256color LC_ALL=C.UTF-8 SHELL=/bin/sh \
    script -qfe -c "stty rows 25 cols 80; $cmd" typescript </dev/null >/dev/null 2>&1) &
  local script_pid=$!
  wait_for_file "$dir/pid"
  local pid
  pid=$(cat "$dir/pid")
  sleep "$warmup"
  local bytes0 steps0 rss0 cpu window
  bytes0=$(stat -c %s "$dir/typescript")
  steps0=$(steps_in "$log")
  rss0=$(status_kb "$pid" VmRSS)
  window=$((seconds - warmup))
  cpu=$(cpu_ms_of "$pid" "$window")
  local bytes1 steps1 rss1 hwm
  bytes1=$(stat -c %s "$dir/typescript")
  steps1=$(steps_in "$log")
  rss1=$(status_kb "$pid" VmRSS)
  hwm=$(status_kb "$pid" VmHWM)
  kill -TERM "$pid"
  wait "$script_pid" || true
  print_steps "step period" "$log" "$limit"
  korvel_share=$(awk -v c="$cpu" -v w="$window" 'BEGIN { printf "%.3f", 100 * c / (w * 1000) }')
  awk -v c="$cpu" -v w="$window" -v b=$((bytes1 - bytes0)) -v s=$((steps1 - steps0)) \
    -v r0="$rss0" -v r1="$rss1" -v h="$hwm" 'BEGIN {
    printf "  %-28s %.3f %% of a core (%.1f ms in %d s)\n", "korvel CPU", 100 * c / (w * 1000), c, w
    printf "  %-28s %.1f MB peak; %.1f MB after %d s, %.1f MB at the end\n", "korvel memory (RSS)", h / 1024, r0 / 1024, 2, r1 / 1024
    if (s > 0) printf "  %-28s %.1f a step (%d bytes in %d steps)\n", "terminal bytes", b / s, b, s
  }'
}

# The loop a user would script against rigctld: tune, ask the squelch, read
# the S-meter on a hit, dwell; for `seconds`, over the plan again and again.
rigctld_loop() {  # port
  local rig nothing reply dcd raw f
  exec {rig}<>"/dev/tcp/127.0.0.1/$1"
  exec {nothing}<> <(:)  # a descriptor nothing ever arrives on: the dwell without a fork
  local end=$((EPOCHSECONDS + seconds))
  while ((EPOCHSECONDS < end)); do
    for f in "${freqs_khz[@]}"; do
      ((EPOCHSECONDS < end)) || break 2
      printf 'F %d\n' $((f * 1000)) >&"$rig"
      read -r reply <&"$rig" || break 2
      printf '\\get_dcd\n' >&"$rig"
      read -r dcd <&"$rig" || break 2
      if [ "$dcd" = 1 ]; then
        printf 'l RAWSTR\n' >&"$rig"
        read -r raw <&"$rig" || break 2
      fi
      read -r -t "$plan_delay_s" -u "$nothing" _ || true
    done
  done
  exec {rig}>&- {nothing}>&-
  ((EPOCHSECONDS >= end)) && return 0
  echo "  rigctld on port $1 closed the connection after $((seconds - end + EPOCHSECONDS)) s" \
    "$(tail -n 3 "$work/rigctld.$1.txt" | tr '\n' ' ')"
  return 1
}

start_sim() {  # band frame_log: starts ft736r-sim serving its line; sets sim_pid, sim_line
  local out=$work/sim.$RANDOM
  "$sim" --band "$1" --delay "$delay_ms" --log "$2" >"$out" &
  sim_pid=$!
  pids+=("$sim_pid")
  wait_for_file "$out"
  sim_line=$(head -n 1 "$out")
}
rig_options=()  # more rigctld options: -C write_delay=0
start_rigctld() {  # line: starts rigctld -m 1010 on the line; sets rig_pid, rig_port
  rig_port=$(free_port)
  rigctld -m 1010 -r "$1" -s 4800 -T 127.0.0.1 -t "$rig_port" "${rig_options[@]}" \
    >"$work/rigctld.$rig_port.txt" 2>&1 &
  rig_pid=$!
  pids+=("$rig_pid")
  wait_for_port "$rig_port"
}
start_ser2net() {  # line: ser2net publishing the line on a loopback port; sets net_pid, net_port
  net_port=$(free_port)
  # As docs/guide/radios.md shows it: nodelay and no chardelay, or each reply waits in ser2net.
  printf 'connection: &radio\n  accepter: tcp(nodelay),127.0.0.1,%s\n  connector: serialdev,%s,4800n82,local\n  options:\n    chardelay: false\n' \
    "$net_port" "$1" >"$work/ser2net.$net_port.yaml"
  ser2net -n -u -c "$work/ser2net.$net_port.yaml" >/dev/null 2>&1 &
  net_pid=$!
  pids+=("$net_pid")
  wait_for_port "$net_port"
}
stop() { kill -TERM "$@" 2>/dev/null || true; wait "$@" 2>/dev/null || true; }

run_korvel_tcp() {  # name band limit frame_log: korvel on tcp:, ser2net on the simulator's line
  start_sim "$2" "$4"
  start_ser2net "$sim_line"
  run_korvel "$1" "$2" "$3" "$4" "tcp:127.0.0.1:$net_port"
  stop "$net_pid" "$sim_pid"
}
run_korvel_rigctld() {  # name band limit frame_log: korvel on rigctld:, rigctld -m 1010 on the line
  start_sim "$2" "$4"
  start_rigctld "$sim_line"
  run_korvel "$1" "$2" "$3" "$4" "rigctld:127.0.0.1:$rig_port"
  stop "$rig_pid" "$sim_pid"
}

run_rigctld_loop() {  # name band frame_log: the loop, on a fresh pair once more if rigctld drops it
  local try
  for try in 1 2 3; do
    rm -f "$3"
    start_sim "$2" "$3"
    start_rigctld "$sim_line"
    local ok=0
    rigctld_loop "$rig_port" || ok=$?
    stop "$rig_pid" "$sim_pid"
    [ "$ok" = 0 ] && return 0
  done
}

header() {
  echo "korvel figures, $(date -u '+%Y-%m-%d %H:%M') UTC, $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "plan: $plan_size frequencies, dwell $plan_delay_ms ms, simulator delay $delay_ms ms, $1"
}

quiet_limit=$(limit_ms 15 1)  # set frequency, squelch query and its reply
active_limit=$(limit_ms 25 2) # and the S-meter query and its reply

if [ "$long" -gt 0 ]; then
  header "one quiet run of $long s"
  seconds=$long
  dir=$work/long
  mkdir -p "$dir"
  cp "$work/plan.dat" "$dir/"
  (cd "$dir" && TERM=xterm-256color LC_ALL=C.UTF-8 SHELL=/bin/sh script -qfe -c \
    "stty rows 25 cols 80; $sim --band $work/quiet.band --log frames.log -- sh -c 'echo \$\$ >pid; exec $korvel plan.dat/1'" \
    typescript </dev/null >/dev/null 2>&1) &
  script_pid=$!
  wait_for_file "$dir/pid"
  pid=$(cat "$dir/pid")
  echo "  korvel RSS (kB) every 60 s:"
  for ((t = 0; t <= long; t += 60)); do
    printf '    %4d s  %s\n' "$t" "$(status_kb "$pid" VmRSS)"
    [ "$t" -lt "$long" ] && sleep $((long - t < 60 ? long - t : 60))
  done
  echo "    peak $(status_kb "$pid" VmHWM) kB"
  kill -TERM "$pid"
  wait "$script_pid" || true
  print_steps "step period" "$dir/frames.log" "$quiet_limit"
  exit 0
fi

# Through rigctld as it comes, then without the FT-736R backend's 30 ms
# between bytes (-C write_delay=0), which the simulator does not need.
rigctld_figures() {
  echo "quiet through rigctld: (rigctld -m 1010 on the simulator's line)"
  run_korvel_rigctld rigctld-quiet "$work/quiet.band" 0 "$work/rigctld-quiet.log"
  echo
  echo "active through rigctld:"
  run_korvel_rigctld rigctld-active "$work/active.band" 0 "$work/rigctld-active.log"
  echo
  rig_options=(-C write_delay=0)
  echo "quiet through rigctld -C write_delay=0:"
  run_korvel_rigctld rigctld-nodelay-quiet "$work/quiet.band" 0 "$work/rigctld-nodelay-quiet.log"
  echo
  echo "active through rigctld -C write_delay=0:"
  run_korvel_rigctld rigctld-nodelay-active "$work/active.band" 0 "$work/rigctld-nodelay-active.log"
  rig_options=()
}

if [ "$rigctld_only" = 1 ]; then
  header "$seconds s a run, rigctld: only"
  echo
  rigctld_figures
  exit 0
fi

# The step reduced to its system calls and wake-ups (build/step_floor) on the
# quiet scene, and korvel's quiet share against it.
run_floor() {
  [ -x "$build/step_floor" ] || return 0
  rm -rf "$work/floor"
  mkdir -p "$work/floor"
  (cd "$work/floor" && TERM=xterm-256color SHELL=/bin/sh script -qfe -c \
    "stty rows 25 cols 80; $sim --band $work/quiet.band --delay $delay_ms -- $build/step_floor floor.txt" \
    typescript </dev/null >/dev/null 2>&1) || true
  floor=$(cat "$work/floor/floor.txt" 2>/dev/null || true)
  printf '  %-28s %s\n' "floor (system calls only)" "$floor"
  # The floor makes the step's system calls and its 4 wake-ups; the rest is korvel's own work.
  awk -v k="$korvel_share" -v f="${floor#*, }" 'BEGIN { if (f + 0 > 0)
    printf "  %-28s %.2f x the floor (target: 0.150 %% of a core)\n", "korvel against the floor", k / f }'
}

if [ "$cpu_only" = 1 ]; then
  header "$seconds s a run, the quiet run and the floor three times"
  for i in 1 2 3; do
    echo
    echo "quiet, run $i: limit $quiet_limit ms"
    run_korvel "quiet$i" "$work/quiet.band" "$quiet_limit" "$work/quiet$i.log"
    run_floor
  done
  exit 0
fi

header "$seconds s a run"
echo
echo "quiet: no frequency active; limit $quiet_limit ms (dwell + 15 bytes + 1 delay)"
run_korvel quiet "$work/quiet.band" "$quiet_limit" "$work/quiet.log"
run_floor
echo
echo "active: every frequency active; limit $active_limit ms (dwell + 25 bytes + 2 delays)"
run_korvel active "$work/active.band" "$active_limit" "$work/active.log"
echo
echo "quiet through tcp: (ser2net publishing the simulator's line)"
run_korvel_tcp tcp-quiet "$work/quiet.band" "$quiet_limit" "$work/tcp-quiet.log"
echo
echo "active through tcp:"
run_korvel_tcp tcp-active "$work/active.band" "$active_limit" "$work/tcp-active.log"
echo
rigctld_figures
echo
echo "the same loop scripted against rigctld -m 1010 on the simulator's line"
run_rigctld_loop rig-quiet "$work/quiet.band" "$work/rig-quiet.log"
print_steps "quiet, step period" "$work/rig-quiet.log" 0
run_rigctld_loop rig-active "$work/active.band" "$work/rig-active.log"
print_steps "active, step period" "$work/rig-active.log" 0
echo
echo "median step period (ms) and korvel's step rate against the scripted loop's"
row() {  # label quiet_log active_log
  awk -v l="$1" -v q="$(median_of "$2")" -v a="$(median_of "$3")" \
    -v rq="$(median_of "$work/rig-quiet.log")" -v ra="$(median_of "$work/rig-active.log")" 'BEGIN {
    printf "  %-28s quiet %7.2f  (%.2f x)   active %7.2f  (%.2f x)\n", l, q, rq / q, a, ra / a
  }'
}
row "korvel direct" "$work/quiet.log" "$work/active.log"
row "korvel tcp: (ser2net)" "$work/tcp-quiet.log" "$work/tcp-active.log"
row "korvel rigctld: (-m 1010)" "$work/rigctld-quiet.log" "$work/rigctld-active.log"
row "scripted loop on rigctld" "$work/rig-quiet.log" "$work/rig-active.log"
echo
echo "quiet again, every core busy with stress-ng --cpu 0 at normal priority"
stress-ng --cpu 0 --quiet &
stress_pid=$!
pids+=("$stress_pid")
sleep 1
run_korvel loaded "$work/quiet.band" "$quiet_limit" "$work/loaded.log"
stop "$stress_pid"

if [ -x "$build/scan_log_bench" ]; then
  echo
  echo "scan log on the screen model (Google Benchmark), 303 entries stored"
  "$build/scan_log_bench" --benchmark_format=console 2>/dev/null | grep '^BM_' |
    awk '{ printf "  %-28s %s %s CPU a hit\n", $1, $4, $5 }'
fi

echo
echo "a flooding far end on each kind of line (bench/flood.sh)"
"$root/bench/flood.sh" "$build" | tail -n +2
"$root/bench/report_memory.sh" "$build"
