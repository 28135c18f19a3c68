#!/usr/bin/env bash
# Every record as a point in a real InfluxDB: korvel against the simulated
# FT-736R in an 80 x 25 tmux pane with the influx setting, and Debian's influxd
# 1.x started here on free loopback ports (login required, its data in the
# test's folder). The server is stopped for 6 s mid-scan and started again:
# row 24 says "- InfluxDB connection lost" once, the step period stays as it
# was, and after ESC every record of the journal is a point with its tags,
# fields and time, read back with /query. A bad password and a database that
# is not there give their messages and reasons while the scan runs on. A port
# nothing listens on and a server that takes the connection and never answers
# cost the scan nothing: the notice once, the step period as with a server,
# the end within the drain time after ESC, and standard error counts what was
# not written. The password shows nowhere.
#
#   tests/e2e/influx.sh [BUILD_DIR]      (default: build; exit 77 without influxd)
set -euo pipefail

name=influx
command -v influxd >/dev/null || { echo "$name: influxd is not installed (Debian package influxdb)" >&2; exit 77; }
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/servers.sh"
need_tool python3 python3

password=s3cr3t-pw
station="roof 2,north=x"  # a space, a comma and an equals sign: escaped in the tag
cat >"$work/band.txt" <<'EOF2'
145.100   30   100   0
145.250   60   50    0
145.400   80   100   0
EOF2
printf 'FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n146.000\r\n' >"$work/plan.dat"

port=$(free_port)
rpc_port=$(free_port)
while [ "$rpc_port" = "$port" ]; do rpc_port=$(free_port); done
cat >"$work/influxdb.conf" <<EOF2
reporting-disabled = true
bind-address = "127.0.0.1:$rpc_port"
[meta]
  dir = "$work/influx/meta"
[data]
  dir = "$work/influx/data"
  wal-dir = "$work/influx/wal"
  query-log-enabled = false
[http]
  bind-address = "127.0.0.1:$port"
  auth-enabled = true
  log-enabled = false
EOF2
base=http://127.0.0.1:$port
# POSTs the InfluxQL statement $1 to /query (logged in unless $2 is "anonymous").
influx_query() {
  python3 - "$base" "$1" "${2:-ham:$password}" <<'EOF2'
import base64, sys, urllib.parse, urllib.request
base, q, login = sys.argv[1:4]
req = urllib.request.Request(base + "/query", data=urllib.parse.urlencode({"q": q}).encode())
if login != "anonymous":
    req.add_header("Authorization", "Basic " + base64.b64encode(login.encode()).decode())
with urllib.request.urlopen(req, timeout=10) as r:
    body = r.read().decode()
if '"error"' in body:
    sys.exit(body)
EOF2
}
influxd_pid=
start_influxd() {
  local i
  influxd run -config "$work/influxdb.conf" >>"$work/influxd.log" 2>&1 &
  influxd_pid=$!
  servers+=("$influxd_pid")
  for ((i = 0; i < 150; i++)); do
    python3 -c "import urllib.request; urllib.request.urlopen('$base/ping', timeout=1)" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "influxd never answered /ping: $(tail -5 "$work/influxd.log")"
}

# korvel in a fresh pane on the simulated radio with the influx setting $1
# and the journal j.csv.
start_writing() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  sessions=$((sessions + 1))
  sock="korvel-e2e-$name-$$-$sessions"
  rm -f "$work/exit.txt" "$work/j.csv"
  tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
    "cd '$work' && KORVEL_COM1='$radio_line' KORVEL_JOURNAL=j.csv KORVEL_INFLUX='$1' KORVEL_STATION='$station' '$korvel' plan.dat/1 2>stderr.txt; echo \$? > exit.txt; sleep 600"
}
pass_now() { row 25 | sed -nE 's/^Screen 1  Pass: ([0-9]+).*/\1/p'; }
set_frequencies() { grep -c 'set-frequency' "$work/sim.log" || true; }
# The median step period in ms of the set-frequency frames $1..$2 of the log.
median_step() {
  grep 'set-frequency' "$work/sim.log" | sed -n "$1,$2p" | awk '{ print $1 }' |
    awk 'NR > 1 { print ($1 - last) * 1000 } { last = $1 }' | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
# True when the step period $2 is within 10 % of $1.
near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b <= a * 1.10 && b >= a * 0.90) }'; }
# Watches row 24 for TENTHS tenths of a second, keeping each look in FILE, and
# prints how many times the notice NOTICE appeared on it.
times_shown() {  # TENTHS FILE NOTICE
  local shown=0 was=0 r i
  : >"$2"
  for ((i = 0; i < $1; i++)); do
    r=$(row 24)
    echo "$r" >>"$2"
    if [[ "$r" == "$3"* ]]; then
      [ "$was" = 0 ] && shown=$((shown + 1))
      was=1
    else
      was=0
    fi
    sleep 0.1
  done
  echo "$shown"
}
# ESC, then the seconds korvel took to end with status 0 (fails past 6.5 s:
# up to 5 s for the queue, as documented, and a little for the rest).
end_timed() {
  local esc_at took
  esc_at=$(date +%s.%N)
  keys Escape
  [ "$(wait_exit 15)" = 0 ] || fail "korvel did not end with status 0 ($1)"
  took=$(awk -v a="$esc_at" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  awk -v t="$took" 'BEGIN { exit !(t <= 6.5) }' || fail "korvel took $took s to end after ESC ($1)"
  echo "$took"
}

serve_radio --band "$work/band.txt" --spread 10 --log "$work/sim.log"
start_influxd
# The first user of a server that wants a login may be made without one.
influx_query "CREATE USER ham WITH PASSWORD '$password' WITH ALL PRIVILEGES" anonymous
influx_query "CREATE DATABASE korvel"

# --- a run that loses the server for 6 s
start_writing "http://ham:$password@127.0.0.1:$port/korvel"
wait_row 25 30 '^Screen 1  Pass: 3 '
sleep 2
before=$(set_frequencies)
kill "$influxd_pid"
wait "$influxd_pid" 2>/dev/null || true
gap_start=$(set_frequencies)
shown=$(times_shown 60 "$work/screens.txt" "- InfluxDB connection lost")
gap_end=$(set_frequencies)
[ "$shown" = 1 ] || fail "row 24 showed '- InfluxDB connection lost' $shown times in the gap"
[ -z "$(cat "$work/exit.txt" 2>/dev/null)" ] || fail "korvel ended without its server"
start_influxd
# The pause between tries has grown to at most 8 s: two passes after that, all is written.
sleep 8
wait_row 25 30 "^Screen 1  Pass: $(($(pass_now) + 2)) "
end_timed "with the server" >/dev/null
[ ! -s "$work/stderr.txt" ] || fail "standard error after a run that lost nothing: $(cat "$work/stderr.txt")"
INFLUX_LOGIN="ham:$password" python3 "$root/tests/e2e/influx_points.py" "$work/j.csv" "$base" korvel \
  "$station" >"$work/compare.txt" || fail "the server's points differ from the journal: $(cat "$work/compare.txt")"
notes=$(grep -c '^output,.*,influx,,,InfluxDB connection lost,' "$work/j.csv" || true)
[ "$notes" = 1 ] || fail "the journal kept '- InfluxDB connection lost' $notes times"
hits=$(grep -c '^hit,' "$work/j.csv")
[ "$hits" -gt 20 ] || fail "only $hits hits in the run"
normal=$(median_step "$((before > 30 ? before - 30 : 1))" "$before")
gone=$(median_step "$gap_start" "$gap_end")
near "$normal" "$gone" || fail "the step period was $normal ms with the server and $gone ms without it"
echo "$name: $(tail -1 "$work/compare.txt"); step $normal ms with the server, $gone ms without"
cp "$work/j.csv" "$work/first-j.csv"

# --- refused: a bad password, a database that is not there. The scan runs on,
# and standard error has the server's reason.
for case in "login refused|http://ham:wrong-pw@127.0.0.1:$port/korvel|HTTP 401: authorization failed" \
  "write refused|http://ham:$password@127.0.0.1:$port/nowhere|HTTP 404: database not found: \"nowhere\""; do
  IFS='|' read -r notice url reason <<<"$case"
  start_writing "$url"
  wait_row 24 15 "^- InfluxDB $notice"
  wait_row 25 30 '^Screen 1  Pass: 3 '
  end_timed "$notice" >/dev/null
  grep -qF "records not written: $reason" "$work/stderr.txt" ||
    fail "standard error does not say what was refused and why: $(cat "$work/stderr.txt")"
  cat "$work/stderr.txt" >>"$work/all-stderr.txt"
done

# --- a server that costs the scan nothing: a port nothing listens on, and a
# listener that takes every connection and never answers.
python3 -c '
import socket, time
l = socket.socket(); l.bind(("127.0.0.1", 0)); l.listen(16)
print(l.getsockname()[1], flush=True)
held = []
while True:
    held.append(l.accept()[0])' >"$work/mute.port" &
servers+=("$!")
for ((i = 0; i < 50; i++)); do
  [ -s "$work/mute.port" ] && break
  sleep 0.1
done
mute=$(cat "$work/mute.port")
[ -n "$mute" ] || fail "no listener that never answers"
for case in "nothing listens|$(free_port)|cannot reach the server" \
  "never answers|$mute|no answer from the server"; do
  IFS='|' read -r what dead_port reason <<<"$case"
  start_writing "http://ham:$password@127.0.0.1:$dead_port/korvel"
  wait_row 25 30 '^Screen 1  Pass: 2 '
  dead_start=$(set_frequencies)
  # Long enough for several tries of the 3 s time-outs: the notice once, the scan at its pace.
  shown=$(times_shown 120 "$work/dead-screens.txt" "- InfluxDB connection lost")
  dead_end=$(set_frequencies)
  cat "$work/dead-screens.txt" >>"$work/screens.txt"
  [ "$shown" = 1 ] || fail "row 24 showed '- InfluxDB connection lost' $shown times ($what)"
  dead=$(median_step "$dead_start" "$dead_end")
  near "$normal" "$dead" || fail "the step period was $normal ms with the server and $dead ms ($what)"
  took=$(end_timed "$what")
  lost=$(sed -nE 's/.*: ([0-9]+) records not written: .*/\1/p' "$work/stderr.txt")
  records=$(grep -c '' "$work/j.csv")
  saves=$(grep -c '^save,' "$work/j.csv" || true)
  notes=$(grep -c '^output,.*,influx,,,InfluxDB connection lost,' "$work/j.csv" || true)
  [ "$notes" = 1 ] || fail "the journal kept the notice $notes times ($what)"
  [ "$lost" = $((records - 1 - saves - notes)) ] ||
    fail "standard error counts $lost not written of $records journal lines ($what): $(cat "$work/stderr.txt")"
  grep -qF "records not written: $reason" "$work/stderr.txt" ||
    fail "standard error does not say why nothing was written ($what): $(cat "$work/stderr.txt")"
  cat "$work/stderr.txt" >>"$work/all-stderr.txt"
  echo "$name: a server where $what: step $dead ms, ended $took s after ESC, $lost records counted"
done

# --- the password is nowhere: screens, standard error, journals, --help
"$korvel" --help >"$work/help.txt"
for f in screens.txt all-stderr.txt stderr.txt j.csv first-j.csv help.txt; do
  grep -q -e "$password" -e wrong-pw "$work/$f" && fail "the password shows in $f"
done
echo "$name: ok"
