#!/usr/bin/env bash
# korvel through Hamlib's rigctld, in an 80 x 25 tmux pane: rigctld -m 1010
# (its FT-736R backend) drives the simulated radio on its line, korvel is on
# rigctld:127.0.0.1:PORT. A file scan and a range scan tune the plan's
# frequencies in order and log the hits with the S-meter readings of the direct
# line; killing rigctld mid-scan ends korvel as a hung-up line does; Hamlib's
# dummy radio (rigctld -m 1) scans and ends with ESC.
#
#   tests/e2e/tmux_rigctld.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_rigctld
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/servers.sh"
need_tool rigctld libhamlib-utils

# Two steady signals on exact frequencies of both plans, always on the air.
cat >"$work/band.txt" <<'EOF2'
145.100   30   100   0
145.400   80   100   0
EOF2
printf 'FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n' >"$work/plan.dat"

# rigctld -m MODEL on a fresh simulated radio logging to $work/$1; sets rig_port.
serve_model() {
  local log=$1 model=$2
  rm -f "$work/$log"
  serve_radio --band "$work/band.txt" --log "$work/$log"
  rig_port=$(free_port)
  if [ "$model" = 1 ]; then
    serve_rigctld "$rig_port" "$work/rigctld.txt" -m 1
  else
    serve_rigctld "$rig_port" "$work/rigctld.txt" -m "$model" -r "$radio_line" -s 4800
  fi
}

# The log rows of the two signals: frequency and the S-meter columns, no hit
# counts or times.
readings() { screen_now | sed -nE 's/^ (145\.[0-9]{3})  [0-9]+ +([0-9]+) +([0-9]+) .*/\1 \2 \3/p'; }

# --- the direct line, for the readings to compare with
tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "cd '$work' && '$sim' --band band.txt -- '$korvel' plan.dat /1; echo \$? > exit.txt; sleep 600"
wait_row 25 20 '^Screen 1  Pass: 3 '
direct=$(readings)
[ "$direct" = $'145.100 30 30\n145.400 80 80' ] || fail "direct readings: '$direct'"
keys Escape
[ "$(wait_exit 10)" = 0 ] || fail "the direct run did not end with status 0"

# --- a file scan through rigctld -m 1010
serve_model file.log 1010
start_korvel "rigctld:127.0.0.1:$rig_port" "plan.dat /1"
wait_row 1 15 '^Scanning Frequencies In: PLAN\.DAT +MODE: FM '
wait_row 25 40 '^Screen 1  Pass: 3 '
[ "$(readings)" = "$direct" ] || fail "readings through rigctld: '$(readings)', direct: '$direct'"
keys Escape
[ "$(wait_exit 10)" = 0 ] || fail "the file scan did not end with status 0"
[ ! -s "$work/stderr.txt" ] || fail "stderr: $(cat "$work/stderr.txt")"
tuned=$(frequencies "$work/file.log" | head -n 6 | tr '\n' ' ')
want=$(printf '145.100000 145.250000 145.400000 %.0s' 1 2)
[ "$tuned" = "$want" ] || fail "file scan tuned '$tuned', want '$want'"
grep -q 'mode FM' "$work/file.log" || fail "the mode never reached the radio"
grep -q 'reply smeter' "$work/file.log" || fail "the S-meter was never read"
stop_servers

# --- a range scan through rigctld -m 1010, the dialog typed in
serve_model range.log 1010
start_korvel "rigctld:127.0.0.1:$rig_port" "/1"
wait_row 8 15 '^- Start Frequency\(MHz\)\?'
keys 145 Enter
wait_row 9 5 '^- Stop Frequency\(MHz\)\?'
keys 145.5 Enter
wait_row 10 5 '^- Step Size Frequency'
keys 25 Enter
wait_row 11 5 '^- Scan Delay Rate'
keys 100 Enter
wait_row 12 5 '^- Mode Letter'
keys f Enter
wait_row 1 10 '^SCAN: 145\.000 MHz - 145\.500 MHz   Step: 25 KHz    Mode: FM '
wait_row 25 60 '^Screen 1  Pass: 2 '
[ "$(readings)" = "$direct" ] || fail "range scan readings: '$(readings)', direct: '$direct'"
tuned=$(frequencies "$work/range.log" | head -n 21 | tr '\n' ' ')
want=$(for ((k = 0; k <= 500; k += 25)); do printf '145.%03d000 ' "$k"; done)
[ "$tuned" = "$want" ] || fail "range scan tuned '$tuned', want '$want'"

# --- rigctld killed mid-scan: the line has hung up, the handler in force ends korvel
kill_mid_scan "$rig_pid" rigctld "): rigctld at 127.0.0.1 port $rig_port: the server closed the connection"
stop_servers

# --- Hamlib's dummy radio: the scan runs and ESC ends it
serve_model dummy.log 1
start_korvel "rigctld:127.0.0.1:$rig_port" "plan.dat /1"
wait_row 25 20 '^Screen 1  Pass: 3 '
keys Escape
[ "$(wait_exit 10)" = 0 ] || fail "the scan of the dummy radio did not end with status 0"
[ ! -s "$work/stderr.txt" ] || fail "stderr: $(cat "$work/stderr.txt")"

echo "tmux_rigctld: ok"
