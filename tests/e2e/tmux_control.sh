#!/usr/bin/env bash
# Steering from the broker on a real run: korvel against the simulated FT-736R
# in an 80 x 25 tmux pane with the control setting, and a mosquitto started
# with a password file and an ACL in which only the user `page` may publish
# commands. A retained command left on the broker is refused; skip ends a hold
# on the simulator's keyed channel; a lockout of that frequency and the frame
# log shows it never tuned again; pause leaves the frame log silent and row 24
# saying who paused, resume scans on; a client logged in as another user
# publishes commands and nothing happens (no answer, no record, the scan as it
# was). Without the setting korvel subscribes to nothing.
#
#   tests/e2e/tmux_control.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_control
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/servers.sh"
need_tool mosquitto mosquitto
need_tool mosquitto_passwd mosquitto
need_tool mosquitto_sub mosquitto-clients
need_tool mosquitto_pub mosquitto-clients

# A carrier that stays on: held until something ends the hold.
cat >"$work/band.txt" <<'EOF2'
145.400   70   100   0
EOF2
printf 'FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n146.000\r\n' >"$work/plan.dat"
: >"$work/lockout.txt"

port=$(free_port)
mosquitto_passwd -b -c "$work/passwd" korvel pw-korvel
for user in page listener; do mosquitto_passwd -b "$work/passwd" "$user" "pw-$user"; done
# The ACL of the guide's "Steering from the broker".
cat >"$work/acl" <<'EOF2'
user korvel
topic write korvel/#
topic read korvel/+/command/+

user page
topic read korvel/#
topic write korvel/+/command/page

user listener
topic read korvel/#
EOF2
cat >"$work/mosquitto.conf" <<EOF2
listener $port 127.0.0.1
allow_anonymous false
password_file $work/passwd
acl_file $work/acl
log_dest file $work/broker.log
log_type subscribe
log_type notice
user $(id -un)
EOF2
mosquitto -c "$work/mosquitto.conf" >"$work/broker.out" 2>&1 &
servers+=("$!")
wait_port "$port"
as() { echo -h 127.0.0.1 -p "$port" -u "$1" -P "pw-$1"; }
# shellcheck disable=SC2046
send() { mosquitto_pub $(as "$1") -q 1 -t "$2" -m "$3" "${@:4}"; }

# The page's view of the answers, as its own user.
# shellcheck disable=SC2046
mosquitto_sub $(as page) -q 1 -t korvel/shack/ack >"$work/acks.txt" 2>"$work/sub.err" &
servers+=("$!")
# Left on the broker before korvel starts: it must never act on it.
send page korvel/shack/command/page '{"id":"stale","command":"pause"}' -r

ack_for() {  # ack_for ID SECONDS: the answer to ID, waited for
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    grep -F "\"id\":\"$1\"" "$work/acks.txt" && return 0
    sleep 0.1
  done
  fail "no answer to $1: $(cat "$work/acks.txt")"
}
log_lines() { wc -l <"$work/sim.log"; }
tunes_from() {  # tunes_from LINE MHZ: set-frequency lines for MHZ from LINE on
  tail -n +"$1" "$work/sim.log" | grep -c "set-frequency $2" || true
}

serve_radio --band "$work/band.txt" --log "$work/sim.log"
start_korvel "$radio_line" plan.dat/1 \
  "KORVEL_JOURNAL=j.csv KORVEL_LOCKOUT=lockout.txt KORVEL_HOLD=2 KORVEL_CONTROL=on KORVEL_STATION=shack KORVEL_MQTT=mqtt://korvel:pw-korvel@127.0.0.1:$port"

# --- the retained command is refused and the scan goes on
[ "$(ack_for stale 10)" = '{"id":"stale","command":"pause","result":"refused","reason":"retained"}' ] ||
  fail "the retained command's answer: $(cat "$work/acks.txt")"

# --- skip ends the hold of 145.400, held again on the next pass
wait_row 24 20 '^145\.400   HOLD  S [ 0-9]+ +[3-9] s held'
at=$(log_lines)
[ "$(tunes_from "$at" 146.000)" = 0 ] || fail "the hold let the scan go on"
send page korvel/shack/command/page '{"id":"s1","command":"skip"}'
[ "$(ack_for s1 5)" = '{"id":"s1","command":"skip","result":"done"}' ] || fail "skip: $(cat "$work/acks.txt")"
for ((i = 0; i < 30; i++)); do
  [ "$(tunes_from "$at" 146.000)" -gt 0 ] && break
  sleep 0.1
done
[ "$(tunes_from "$at" 146.000)" -gt 0 ] || fail "skip did not end the hold"
echo "$name: skip ended the hold"

# --- lockout of the held frequency: never tuned again
wait_row 24 20 '^145\.400   HOLD '
send page korvel/shack/command/page '{"id":"l1","command":"lockout","mhz":"145.400"}'
[ "$(ack_for l1 5)" = '{"id":"l1","command":"lockout","result":"done"}' ] || fail "lockout: $(cat "$work/acks.txt")"
locked_at=$(log_lines)
grep -q '^145\.400  # locked out ' "$work/lockout.txt" || fail "the lockout file: $(cat "$work/lockout.txt")"
grep -q '^lockout,.*,145\.400,145400,.*,command,' "$work/j.csv" || fail "no lockout record from the command"
wait_row 25 20 'Locked: 1'
sleep 3
[ "$(tunes_from "$locked_at" 145.400)" = 0 ] || fail "145.400 was tuned after its lockout"
[ "$(tunes_from "$locked_at" 145.250)" -ge 3 ] || fail "the scan did not go on after the lockout"
echo "$name: 145.400 locked out, not tuned in $(tunes_from "$locked_at" 145.250) passes"

# --- pause: nothing on the line, row 24 says who; resume scans on
send page korvel/shack/command/page '{"id":"p1","command":"pause"}'
[ "$(ack_for p1 5)" = '{"id":"p1","command":"pause","result":"done"}' ] || fail "pause: $(cat "$work/acks.txt")"
wait_row 24 5 '^- paused by page +KEYS'
sleep 0.5
paused_at=$(log_lines)
sleep 3
[ "$(log_lines)" = "$paused_at" ] || fail "the line was not silent while paused: $(tail -n +"$paused_at" "$work/sim.log")"
# While paused the keys and the commands stay live: a page-down is served.
keys PgDn
wait_row 25 5 '^Screen 2'
keys PgUp
send page korvel/shack/command/page '{"id":"r1","command":"resume"}'
[ "$(ack_for r1 5)" = '{"id":"r1","command":"resume","result":"done"}' ] || fail "resume: $(cat "$work/acks.txt")"
sleep 1
[ "$(log_lines)" -gt "$((paused_at + 10))" ] || fail "the scan did not resume"
echo "$name: paused 3 s without a frame, resumed"

# --- another user cannot steer: the broker drops what the ACL does not allow
records_before=$(grep -c '^command,' "$work/j.csv")
send listener korvel/shack/command/page '{"id":"x1","command":"pause"}' || true
send listener korvel/shack/command/listener '{"id":"x2","command":"pause"}' || true
at=$(log_lines)
sleep 3
grep -q -e '"x1"' -e '"x2"' "$work/acks.txt" && fail "another user's command was answered"
[ "$(grep -c '^command,' "$work/j.csv")" = "$records_before" ] || fail "another user's command was recorded"
[ "$(tunes_from "$at" 145.100)" -ge 3 ] || fail "the scan stopped for another user's command"
[[ "$(row 24)" == "- paused"* ]] && fail "another user paused the scan"

keys Escape
[ "$(wait_exit 15)" = 0 ] || fail "korvel did not end with status 0"
grep -qx 'korvel: 1 command from the broker refused' "$work/stderr.txt" ||
  fail "standard error does not count the refused: $(cat "$work/stderr.txt")"
# Every command of the page in the journal, by whom and what came of it.
grep '^command,' "$work/j.csv" | cut -d, -f12,13,16,19 >"$work/commands.txt"
cat >"$work/expected.txt" <<'EOF2'
,,pause,by page: refused: retained
,,skip,by page: done
145.400,145400,lockout,by page: done
,,pause,by page: done
,,resume,by page: done
EOF2
diff "$work/expected.txt" "$work/commands.txt" || fail "the journal's command records differ"
grep -q 'by listener' "$work/j.csv" && fail "the journal names the listener user"
"$build/korvel-report" "$work/j.csv" --s "$work/from-journal.s" 2>"$work/report.err" ||
  fail "korvel-report cannot read a journal with command records: $(cat "$work/report.err")"
grep -q 'korvel/shack/command/+' "$work/broker.log" || fail "korvel did not subscribe: $(cat "$work/broker.log")"

# --- without the setting korvel subscribes to nothing
: >"$work/broker.log.before"
cp "$work/broker.log" "$work/broker.log.before"
start_korvel "$radio_line" plan.dat/1 \
  "KORVEL_JOURNAL=j2.csv KORVEL_STATION=shack KORVEL_MQTT=mqtt://korvel:pw-korvel@127.0.0.1:$port"
wait_row 25 30 '^Screen 1  Pass: 3 '
send page korvel/shack/command/page '{"id":"n1","command":"pause"}'
sleep 1
[[ "$(row 24)" == "- paused"* ]] && fail "korvel without control was paused"
keys Escape
[ "$(wait_exit 15)" = 0 ] || fail "korvel without control did not end with status 0"
grep -q '"n1"' "$work/acks.txt" && fail "korvel without control answered"
diff <(grep -i subscribe "$work/broker.log.before") <(grep -i subscribe "$work/broker.log") >/dev/null ||
  fail "korvel without control subscribed: $(diff "$work/broker.log.before" "$work/broker.log")"
[ -s "$work/stderr.txt" ] && fail "standard error without control: $(cat "$work/stderr.txt")"
grep -q '^command,' "$work/j2.csv" && fail "a command record without control"

# --- control without the broker stops korvel before the screen
start_korvel "$radio_line" plan.dat/1 "KORVEL_CONTROL=on"
[ "$(wait_exit 10)" = 1 ] || fail "control without mqtt did not stop korvel"
grep -q 'mqtt setting' "$work/stderr.txt" || fail "no message for control without mqtt: $(cat "$work/stderr.txt")"
echo "$name: ok"
