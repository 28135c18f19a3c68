#!/usr/bin/env bash
# Every record on a real broker: korvel against the simulated FT-736R in an
# 80 x 25 tmux pane with the mqtt setting, a mosquitto started on a free
# loopback port (with a password) and a mosquitto_sub that keeps a session.
# The broker is stopped for 10 s mid-scan and started again: row 24 says
# "- MQTT connection lost" once, the scan's step period stays as it was, and
# after the run every journal record has arrived, in order. kill -9 leaves the
# retained status "offline" (the last will); a bad password and a broker that
# is not there give their messages while the scan runs on. The password shows
# nowhere. A broker whose connect hangs: the notice once, the scan at its pace
# and the end after ESC within the documented wait. A broker that takes the
# client and drops it: the scan at its pace, ESC served at once, and standard
# error counting the run's records only.
#
#   tests/e2e/tmux_mqtt.sh [BUILD_DIR]      (default: build)
set -euo pipefail

name=tmux_mqtt
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/servers.sh"
need_tool mosquitto mosquitto
need_tool mosquitto_passwd mosquitto
need_tool mosquitto_sub mosquitto-clients
need_tool mosquitto_pub mosquitto-clients
need_tool python3 python3

password=s3cr3t-pw
cat >"$work/band.txt" <<'EOF2'
145.100   30   100   0
145.250   60   50    0
145.400   80   100   0
EOF2
printf 'FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n146.000\r\n' >"$work/plan.dat"

port=$(free_port)
mosquitto_passwd -b -c "$work/passwd" ham "$password"
cat >"$work/mosquitto.conf" <<EOF2
listener $port 127.0.0.1
allow_anonymous false
password_file $work/passwd
persistence true
persistence_location $work/
user $(id -un)
EOF2
broker=
start_broker() {
  mosquitto -c "$work/mosquitto.conf" >>"$work/broker.log" 2>&1 &
  broker=$!
  servers+=("$broker")
  wait_port "$port"
}
login=(-h 127.0.0.1 -p "$port" -u ham -P "$password")
# The retained status of station shack, or "none" after 3 s.
status_now() { mosquitto_sub "${login[@]}" -t korvel/shack/status -C 1 -W 3 2>/dev/null || echo none; }
wait_status() {
  local i
  for ((i = 0; i < 50; i++)); do
    [ "$(status_now)" = "$1" ] && return 0
    sleep 0.2
  done
  fail "the status never became $1 (last: $(status_now))"
}

# korvel in a fresh pane on the simulated radio with the mqtt setting $1 and
# the journal ${journal:-j.csv}.
start_publishing() {
  rm -f "$work/j.csv" "$work/j.jsonl"
  start_korvel "$radio_line" plan.dat/1 "KORVEL_JOURNAL=${journal:-j.csv} KORVEL_MQTT='$1' KORVEL_STATION=shack"
}
set_frequencies() { grep -c 'set-frequency' "$work/sim.log" || true; }
# The median step period in ms of the set-frequency frames $1..$2 of the log.
median_step() {
  grep 'set-frequency' "$work/sim.log" | sed -n "$1,$2p" | awk '{ print $1 }' |
    awk 'NR > 1 { print ($1 - last) * 1000 } { last = $1 }' | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

serve_radio --band "$work/band.txt" --spread 10 --log "$work/sim.log"
start_broker
mosquitto_sub "${login[@]}" -i e2e-sub -c -q 1 -v -t 'korvel/#' >"$work/sub.txt" 2>"$work/sub.err" &
servers+=("$!")
for ((i = 0; i < 50; i++)); do
  mosquitto_pub "${login[@]}" -q 1 -t korvel/probe -m ready
  grep -q '^korvel/probe ready$' "$work/sub.txt" && break
  sleep 0.1
done
grep -q '^korvel/probe ready$' "$work/sub.txt" || fail "mosquitto_sub never subscribed"

# Watches row 24 for TENTHS tenths of a second, keeping each look in FILE, and
# prints how many times "- MQTT connection lost" appeared on it.
times_lost_shown() {  # TENTHS FILE
  local shown=0 was=0 r i
  : >"$2"
  for ((i = 0; i < $1; i++)); do
    r=$(row 24)
    echo "$r" >>"$2"
    if [[ "$r" == "- MQTT connection lost"* ]]; then
      [ "$was" = 0 ] && shown=$((shown + 1))
      was=1
    else
      was=0
    fi
    sleep 0.1
  done
  echo "$shown"
}

# --- a run that loses the broker for 10 s
start_publishing "mqtt://ham:$password@127.0.0.1:$port"
wait_row 25 30 '^Screen 1  Pass: 3 '
wait_status online
sleep 2
before=$(set_frequencies)
kill "$broker"
wait "$broker" 2>/dev/null || true
gap_start=$(set_frequencies)
shown=$(times_lost_shown 100 "$work/screens.txt")
gap_end=$(set_frequencies)
[ "$shown" = 1 ] || fail "row 24 showed '- MQTT connection lost' $shown times in the gap"
[ -z "$(cat "$work/exit.txt" 2>/dev/null)" ] || fail "korvel ended without its broker"
start_broker
wait_row 25 30 "^Screen 1  Pass: $(($(pass_now) + 2)) "
keys Escape
[ "$(wait_exit 15)" = 0 ] || fail "korvel did not end with status 0"
for ((i = 0; i < 100; i++)); do
  grep -q '^korvel/shack/end ' "$work/sub.txt" && break
  sleep 0.1
done
[ "$(status_now)" = offline ] || fail "the status is not offline after ESC"
python3 "$root/tests/e2e/mqtt_records.py" "$work/j.csv" "$work/sub.txt" korvel shack >"$work/compare.txt" ||
  fail "the broker's records differ from the journal: $(cat "$work/compare.txt")"
grep -Eq "^[0-9]+ records" "$work/compare.txt" || fail "no records compared"
notes=$(grep -c '^output,.*,mqtt,,,MQTT connection lost,' "$work/j.csv" || true)
[ "$notes" = 1 ] || fail "the journal kept '- MQTT connection lost' $notes times"
hits=$(grep -c '^hit,' "$work/j.csv")
[ "$hits" -gt 20 ] || fail "only $hits hits in the run"
grep -q ',lost,' <(head -1 "$work/j.csv") || fail "no lost column"
grep -q '"record":"end".*"lost":0' "$work/sub.txt" || fail "the end record counts records lost"
# The step period while the broker was gone against the one before.
normal=$(median_step "$((before > 30 ? before - 30 : 1))" "$before")
gone=$(median_step "$gap_start" "$gap_end")
awk -v a="$normal" -v b="$gone" 'BEGIN { exit !(b <= a * 1.10 && b >= a * 0.90) }' ||
  fail "the step period was $normal ms with the broker and $gone ms without it"
echo "$name: $(tail -1 "$work/compare.txt"); step $normal ms with the broker, $gone ms without"

# --- kill -9: the broker tells the last will. The journal is a .jsonl file:
# its lines are the messages the broker delivered, byte for byte.
journal=j.jsonl start_publishing "mqtt://ham:$password@127.0.0.1:$port"
wait_row 25 30 '^Screen 1  Pass: 4 '
wait_status online
kill -9 "$(korvel_pid)"
wait_status offline
run_id=$(head -1 "$work/j.jsonl" | sed -nE 's/.*"run_id":"([0-9a-f]{16})".*/\1/p')
[ -n "$run_id" ] || fail "the .jsonl journal has no run record: $(head -1 "$work/j.jsonl")"
grep -F "\"run_id\":\"$run_id\"" "$work/sub.txt" | sed -E 's/^[^ ]+ //' | uniq >"$work/delivered.jsonl"
# kill -9 may leave the last record written but not yet published.
lines=$(wc -l <"$work/j.jsonl")
[ "$lines" -gt 5 ] || fail "only $lines records in the .jsonl journal"
head -n "$((lines - 1))" "$work/j.jsonl" | cmp - <(head -n "$((lines - 1))" "$work/delivered.jsonl") ||
  fail "the .jsonl journal is not what the broker delivered"
"$build/korvel-report" "$work/j.jsonl" --s "$work/from-jsonl.s" || fail "korvel-report cannot read the .jsonl journal"
grep -q '145.100' "$work/from-jsonl.s" || fail "the S file from the .jsonl journal misses 145.100"

# --- a bad password, then a broker that is not there: the scan runs on
for case in "login refused|mqtt://ham:wrong-pw@127.0.0.1:$port" \
  "connection lost|mqtt://127.0.0.1:$(free_port)"; do
  message=${case%%|*}
  start_publishing "${case#*|}"
  wait_row 24 15 "^- MQTT $message"
  wait_row 25 30 '^Screen 1  Pass: 3 '
  keys Escape
  [ "$(wait_exit 15)" = 0 ] || fail "korvel did not end with status 0 ($message)"
  grep -q "records\? not published" "$work/stderr.txt" ||
    fail "standard error does not count what was not published: $(cat "$work/stderr.txt")"
  cat "$work/stderr.txt" >>"$work/all-stderr.txt"
done
grep -q "not authori" "$work/all-stderr.txt" || fail "no reason for the refused login: $(cat "$work/all-stderr.txt")"

# --- a broker that never answers: its connect hangs. A loopback listener that
# never accepts, its one-place backlog filled, drops every further SYN (no
# root, no firewall; a TEST-NET address may be refused at once by a gateway).
python3 -c '
import socket, sys, time
l = socket.socket(); l.bind(("127.0.0.1", 0)); l.listen(0)
port = l.getsockname()[1]
fill = []
for _ in range(2):
    s = socket.socket(); s.setblocking(False); s.connect_ex(("127.0.0.1", port)); fill.append(s)
time.sleep(0.3)
s = socket.socket(); s.settimeout(2)
try:
    s.connect(("127.0.0.1", port)); sys.exit("the black hole answers")
except socket.timeout:
    pass
print(port, flush=True)
time.sleep(600)' >"$work/hole.port" &
servers+=("$!")
for ((i = 0; i < 50; i++)); do
  [ -s "$work/hole.port" ] && break
  sleep 0.1
done
hole=$(cat "$work/hole.port")
[ -n "$hole" ] || fail "no listener that drops connections"
start_publishing "mqtt://127.0.0.1:$hole"
wait_row 25 30 '^Screen 1  Pass: 2 '
hole_start=$(set_frequencies)
# Two tries of the connection's 10 s time-out: the notice once, the scan at its pace.
shown=$(times_lost_shown 220 "$work/hole-screens.txt")
hole_end=$(set_frequencies)
[ "$shown" = 1 ] || fail "row 24 showed '- MQTT connection lost' $shown times against a broker that never answers"
[ -z "$(cat "$work/exit.txt" 2>/dev/null)" ] || fail "korvel ended against a broker that never answers"
hung=$(median_step "$hole_start" "$hole_end")
awk -v a="$normal" -v b="$hung" 'BEGIN { exit !(b <= a * 1.10 && b >= a * 0.90) }' ||
  fail "the step period was $normal ms with the broker and $hung ms with one that never answers"
esc_at=$(date +%s.%N)
keys Escape
[ "$(wait_exit 15)" = 0 ] || fail "korvel did not end with status 0 (a broker that never answers)"
took=$(awk -v a="$esc_at" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
# Up to 5 s for the queue, as documented, and a little for the rest of the end.
awk -v t="$took" 'BEGIN { exit !(t <= 6.5) }' || fail "korvel took $took s to end after ESC"
grep -q "records\? not published: no answer from the broker" "$work/stderr.txt" ||
  fail "standard error does not say why nothing was published: $(cat "$work/stderr.txt")"
cat "$work/stderr.txt" >>"$work/all-stderr.txt"
echo "$name: a broker that never answers: step $hung ms, ended $took s after ESC"

# --- a broker that takes the client and drops it at once: the notice never
# stops the scan or the keys, and standard error counts only the run's records
flap=$(free_port)
python3 "$root/tests/e2e/flapping_broker.py" "$flap" >"$work/flapper.txt" 2>&1 &
servers+=("$!")
for ((i = 0; i < 50; i++)); do grep -q ready "$work/flapper.txt" && break; sleep 0.1; done
start_publishing "mqtt://127.0.0.1:$flap"
wait_row 25 30 '^Screen 1  Pass: 2 '
flap_start=$(set_frequencies)
sleep 10
flap_end=$(set_frequencies)
calls=$(grep -c '^call$' "$work/flapper.txt" || true)
[ "$calls" -ge 2 ] || fail "the flapping broker took $calls calls"
flapped=$(median_step "$flap_start" "$flap_end")
awk -v a="$normal" -v b="$flapped" 'BEGIN { exit !(b <= a * 1.10 && b >= a * 0.90) }' ||
  fail "the step period was $normal ms with the broker and $flapped ms with one that drops the client"
offs=$(grep -c 'cat-off' "$work/sim.log" || true)
esc_at=$(date +%s%N)
keys Escape
for ((i = 0; i < 500; i++)); do [ "$(grep -c 'cat-off' "$work/sim.log")" -gt "$offs" ] && break; sleep 0.01; done
cat_off_ms=$((($(date +%s%N) - esc_at) / 1000000))
[ "$cat_off_ms" -lt 500 ] || fail "CAT off came $cat_off_ms ms after ESC against a flapping broker"
[ "$(wait_exit 15)" = 0 ] || fail "korvel did not end with status 0 (a flapping broker)"
# The journal's output records are what the lost broker could not be told.
records=$(grep -vc -e '^record,' -e '^output,' "$work/j.csv")
grep -q "^korvel: mqtt://127.0.0.1:$flap/korvel: $records records not published: " "$work/stderr.txt" ||
  fail "standard error does not count the journal's $records records: $(cat "$work/stderr.txt")"
echo "$name: a flapping broker ($calls calls): step $flapped ms, CAT off $cat_off_ms ms after ESC"

# --- the password is nowhere: screens, standard error, journal, --help
"$korvel" --help >"$work/help.txt"
for f in screens.txt all-stderr.txt stderr.txt j.csv help.txt; do
  grep -q -e "$password" -e wrong-pw "$work/$f" && fail "the password shows in $f"
done
echo "$name: ok"
