# Shared by the tmux end-to-end scripts: sourced after `set -euo pipefail` with
# `name` set to the script's name and "$@" holding the script's arguments.
# Gives: root, build, korvel, sim, work (a temporary directory), sock (a tmux
# server of its own), and the helpers screen_now, row, keys, fail, wait_row,
# pass_now, wait_exit, save_key, korvel_pid, refuses_file.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
korvel=$build/korvel
sim=$build/ft736r-sim
for b in "$korvel" "$sim"; do
  [ -x "$b" ] || { echo "$name: $b is missing; build korvel and ft736r-sim first" >&2; exit 2; }
done
command -v tmux >/dev/null || { echo "$name: tmux is not installed" >&2; exit 2; }

export LC_ALL=C.UTF-8
work=$(mktemp -d)
# tmux leaves its server's socket behind when the server is killed: in $work it goes with the rest.
export TMUX_TMPDIR=$work
sock="korvel-e2e-$name-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A session that lives as long as the script: without it the server exits with
# the last pane, and a new session started at that moment fails ("server exited
# unexpectedly").
tmux -L "$sock" new-session -d -s keep "sleep 3600"

screen_now() { tmux -L "$sock" capture-pane -p -t e2e; }
row() { screen_now | sed -n "${1}p"; }
keys() { tmux -L "$sock" send-keys -t e2e "$@"; }

fail() {
  echo "$name: FAIL: $*" >&2
  echo "--- screen:" >&2
  screen_now >&2 || true
  echo "---" >&2
  exit 1
}

# Waits up to $2 seconds for row $1 to match the regex $3.
wait_row() {
  local r=$1 secs=$2 re=$3 i
  for ((i = 0; i < secs * 10; i++)); do
    [[ "$(row "$r")" =~ $re ]] && return 0
    sleep 0.1
  done
  fail "row $r never matched /$re/ (last: '$(row "$r")')"
}

# The pass shown on row 25.
pass_now() { row 25 | sed -nE 's/^Screen 1  Pass: ([0-9]+).*/\1/p'; }

# Presses an output key until the save dialog asks for a name. Right after a
# save the output keys stay dead until the next key window, as on the PC, so
# an operator may have to press again.
save_key() {
  local i j
  for ((i = 0; i < 5; i++)); do
    keys "$1"
    for ((j = 0; j < 15; j++)); do
      [[ "$(row 24)" == "- enter filename: "* ]] && return 0
      sleep 0.1
    done
  done
  fail "key $1 never opened the save dialog"
}

# Waits up to $2 seconds for the file $1 (where the pane writes the exit status).
wait_exit() {
  local f=$1 secs=$2 i
  for ((i = 0; i < secs * 10; i++)); do
    [ -f "$f" ] && return 0
    sleep 0.1
  done
  return 1
}

# The pid of the korvel running in this script's pane (other scripts may run
# the same binary at the same time), or nothing.
korvel_pid() {
  local pids pid
  pids=$(tmux -L "$sock" display -p -t e2e '#{pane_pid}')
  while [ -n "$pids" ]; do
    for pid in $pids; do
      [ "$(ps -o comm= -p "$pid")" = korvel ] && { echo "$pid"; return 0; }
    done
    pids=$(for pid in $pids; do ps -o pid= --ppid "$pid"; done)
  done
}

# A setting's file korvel cannot take: `refuses_file VAR FILE PATTERN WHAT` runs
# korvel with VAR=FILE and fails unless it ends with status 1 and a message
# matching PATTERN (grep) before it writes to the terminal or opens the port.
refuses_file() {
  local status
  set +e
  env "$1=$2" KORVEL_COM1=/nonexistent "$korvel" /1 </dev/null >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "$4 gave exit $status"
  grep -q "$3" "$work/err.txt" || fail "message: $(cat "$work/err.txt")"
  [ ! -s "$work/out.txt" ] || fail "korvel wrote to the terminal: $(cat "$work/out.txt")"
}
