# Shared by the end-to-end scripts that put a real server between korvel and
# the simulated radio (rigctld, ser2net): sourced after common.sh. Gives:
# need_tool, free_port, wait_port, serve_radio (ft736r-sim serving its line in
# the background: radio_pid, radio_line), serve_ser2net and serve_rigctld (on
# loopback only), start_korvel, wait_exit, kill_mid_scan, frames and
# frequencies (the frame log read back), and stops every server it started.

need_tool() {
  command -v "$1" >/dev/null || { echo "$name: $1 is not installed (Debian package $2)" >&2; exit 2; }
}

servers=()
# True while process $1 runs (a zombie waiting to be reaped has ended).
running() { [[ "$(ps -o stat= -p "$1" 2>/dev/null)" == [^Z]* ]]; }
# Ends every server: SIGTERM, and SIGKILL for one still running 5 s later, so
# a server that ignores the first never leaves the script waiting for it.
stop_servers() {
  local p i
  for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${servers[@]}"; do
    for ((i = 0; i < 50; i++)); do running "$p" || break; sleep 0.1; done
    running "$p" && { echo "$name: $p ignored SIGTERM; killed" >&2; kill -KILL "$p" 2>/dev/null || true; }
    wait "$p" 2>/dev/null || true
  done 2>/dev/null
  servers=()
}
trap 'stop_servers; cleanup' EXIT

# A loopback TCP port that nothing listens on, below the kernel's ephemeral
# ports, so no outgoing connection takes it before the server binds it.
free_port() {
  local p low
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range
  for ((p = 10000 + RANDOM % (low - 10000); p < low; p++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return 0; }
  done
  return 1
}

# Waits up to 10 s for something to listen on port $1.
wait_port() {
  local i
  for ((i = 0; i < 100; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  fail "nothing listens on port $1"
}

# ft736r-sim serving its line with the options "$@"; its log is $work/$log.
serve_radio() {
  local out="$work/radio-line.$RANDOM" i
  : >"$out"
  "$sim" "$@" >"$out" 2>&1 &
  radio_pid=$!
  servers+=("$radio_pid")
  for ((i = 0; i < 50; i++)); do
    radio_line=$(head -n 1 "$out" || true)
    [[ "$radio_line" == /dev/* ]] && return 0
    sleep 0.1
  done
  fail "ft736r-sim printed no line: $(cat "$out")"
}

# ser2net publishing the radio's line on port $1, loopback only (sets net_pid).
serve_ser2net() {
  cat >"$work/ser2net.yaml" <<EOF2
connection: &radio
  accepter: tcp,127.0.0.1,$1
  connector: serialdev,$radio_line,4800n82,local
EOF2
  ser2net -n -u -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >"$work/ser2net.txt" 2>&1 &
  net_pid=$!
  servers+=("$net_pid")
  wait_port "$1"
}

# rigctld on port $1, loopback only, its output in $2, with the options in the
# other arguments (-m MODEL ...); sets rig_pid. Without -T it listens on every address.
serve_rigctld() {
  rigctld -T 127.0.0.1 -t "$1" "${@:3}" >"$2" 2>&1 &
  rig_pid=$!
  servers+=("$rig_pid")
  wait_port "$1"
}

# Runs korvel in a fresh tmux pane with COM1 set to $1, the arguments "$2" and
# the further environment "$3" (NAME='value' words). Each run gets a tmux
# server of its own: a new session on a server that is still going away after
# kill-server fails ("server exited unexpectedly").
sessions=0
start_korvel() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  sessions=$((sessions + 1))
  sock="korvel-e2e-$name-$$-$sessions"
  rm -f "$work/exit.txt"
  tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
    "cd '$work' && KORVEL_COM1='$1' ${3:-} '$korvel' $2 2>stderr.txt; echo \$? > exit.txt; sleep 600"
}

# Waits up to $1 seconds for korvel to end; its exit status.
wait_exit() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    [ -s "$work/exit.txt" ] && { cat "$work/exit.txt"; return 0; }
    sleep 0.1
  done
  fail "korvel did not end within $1 s"
}

# Kills the server $2 (pid $1) mid-scan: the line has hung up, the handler in
# force ends korvel with status 1 and error 57 on the screen, the terminal is
# restored, and standard error has a line ending in the pattern $3.
kill_mid_scan() {
  local status
  kill "$1"
  status=$(wait_exit 10)
  [ "$status" = 1 ] || fail "after $2 went away: exit status $status"
  screen_now | grep -Eq 'error in [a-z-]+ function +57|Device I/O error' ||
    fail "no I/O error on the screen after $2 went away"
  [ "$(tmux -L "$sock" display -p -t e2e '#{alternate_on}')" = 0 ] ||
    fail "the terminal was not restored after $2 went away"
  grep -q "$3\$" "$work/stderr.txt" ||
    fail "standard error does not say that $2 went away: $(cat "$work/stderr.txt")"
}

# The frame log $1 without its times: "set-frequency 145.100000 MHz   14 51 00 00 01".
frames() { sed -E 's/^ *[0-9.]+  //' "$1"; }
# The tuned frequencies of the frame log $1 in order, one a line ("145.100000").
frequencies() { sed -nE 's/.*set-frequency ([0-9.]+) MHz.*/\1/p' "$1"; }
