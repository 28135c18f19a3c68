#!/usr/bin/env bash
# Runs scripts/demo in an 80 x 25 tmux pane as a newcomer would, with the
# README's answers (144 to 146 MHz, 25 kHz, 100 ms, FM): within a minute of the
# scan's start the second results page shows hits, and a saved file lands in
# the demo's directory, not in the checkout. Then the same with
# KORVEL_DEMO_AUDIO=1 and no sound server running: the demo starts its own,
# clips of the hits land in the demo's clips/, and the server is gone after
# ESC; and with a sound server running (the user's): the demo's sink goes into
# it and out again, and the server stays.
#
#   tests/e2e/tmux_demo.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_demo
. "$(dirname "$0")/common.sh"

# The first clip file under $1/clips, waited for up to 20 s.
first_clip() {
  local clip= i
  for ((i = 0; i < 200; i++)); do
    clip=$(find "$1/clips" -name '*.opus' -size +1k 2>/dev/null | head -n 1)
    [ -n "$clip" ] && break
    sleep 0.1
  done
  [ -n "$clip" ] || fail "no clip in $1/clips 20 s after the hits"
  [[ "$clip" =~ /clips/[0-9]{4}-[0-9]{2}-[0-9]{2}/14[4-6]\.[0-9]{4}_[0-9]{6}(-[0-9]+)?\.opus$ ]] ||
    fail "a clip named $clip"
  echo "$clip"
}

# The demo in a fresh pane with the variables $2 (NAME=VALUE ...), its
# directory $1, up to the second page showing hits.
start_demo() {
  local demo_dir=$1 vars=$2
  rm -f "$work/exit.txt"
  tmux -L "$sock" kill-session -t e2e 2>/dev/null || true
  tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
    "env $vars KORVEL_BUILD_DIR='$build' KORVEL_DEMO_DIR='$demo_dir' '$root/scripts/demo'; echo \$? > '$work/exit.txt'; sleep 600"
  wait_row 8 120 '^- Start Frequency\(MHz\)\?'
  for answer in 144 146 25 100 f; do
    keys "$answer" Enter
    sleep 0.3
  done
  wait_row 1 10 '^SCAN: 144\.000 MHz - 146\.000 MHz'
  keys NPage
  wait_row 25 10 '^Screen 2 '
  # A hit on the second page: a frequency at the start of row 4.
  wait_row 4 60 '^ 14[4-6]\.[0-9]{3} '
}

# ESC, and the demo's exit status 0.
end_demo() {
  sleep 1.5
  keys Escape
  for _ in $(seq 50); do [ -s "$work/exit.txt" ] && break; sleep 0.1; done
  [ "$(cat "$work/exit.txt" 2>/dev/null)" = 0 ] || fail "the demo did not end with 0 after ESC ($1)"
}

demo_dir=$work/demo
start_demo "$demo_dir" ""
keys s
wait_row 24 10 '^- enter filename: '
keys log.txt Enter
for _ in $(seq 50); do [ -s "$demo_dir/log.txt" ] && break; sleep 0.1; done
[ -s "$demo_dir/log.txt" ] || fail "the saved file is not in the demo's directory"
[ ! -e "$root/log.txt" ] || fail "the saved file landed in the checkout"
[ -s "$demo_dir/2m.txt" ] || fail "no example scan file in the demo's directory"
end_demo "without sound"
[ ! -e "$demo_dir/clips" ] || fail "the demo without KORVEL_DEMO_AUDIO made a clips folder"

# With sound, where no sound server answers (PULSE_SERVER names nothing there).
audio_dir=$work/audio
start_demo "$audio_dir" "KORVEL_DEMO_AUDIO=1 PULSE_SERVER=unix:$work/no-server XDG_RUNTIME_DIR=$work"
clip=$(first_clip "$audio_dir")
server=$(pgrep -f "pulseaudio .*$audio_dir/pulse/native" || true)
[ -n "$server" ] || fail "no private sound server for the demo"
end_demo "with sound"
for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$server" 2>/dev/null || fail "the demo's sound server outlived it"
[ ! -e "$audio_dir/pulse" ] || fail "the demo left its sound server's folder"

# With the user's sound server running: a PulseAudio of the test's own.
mkdir -m 0700 "$work/user-pulse"
export PULSE_SERVER=unix:$work/user-pulse/native
XDG_RUNTIME_DIR=$work/user-pulse HOME=$work/user-pulse pulseaudio -n --daemonize=no \
  --exit-idle-time=-1 --use-pid-file=no --log-target=file:$work/user-pulse/log \
  -L "module-native-protocol-unix socket=$work/user-pulse/native auth-anonymous=1" &
user_server=$!
trap 'kill "$user_server" 2>/dev/null || true; wait "$user_server" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "the user's sound server did not start"
users_dir=$work/users
start_demo "$users_dir" "KORVEL_DEMO_AUDIO=1 PULSE_SERVER=$PULSE_SERVER"
clip2=$(first_clip "$users_dir")
pactl list short sinks | grep -q korvel_demo || fail "no korvel_demo sink in the user's server"
end_demo "with the user's sound server"
kill -0 "$user_server" 2>/dev/null || fail "the demo ended the user's sound server"
! pactl list short sinks | grep -q korvel_demo || fail "the demo left its sink in the user's server"
[ ! -e "$users_dir/pulse" ] || fail "the demo made a sound server of its own beside the user's"
echo "$name: ok ($(basename "$clip"), $(basename "$clip2"))"
