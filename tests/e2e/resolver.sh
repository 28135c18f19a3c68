#!/usr/bin/env bash
# A name server that never answers, from the real program: in a private mount
# namespace (unshare -m) /etc/resolv.conf names a loopback UDP port that takes
# queries and never answers, so no query leaves the machine. The whole script
# runs in a network namespace of its own (unshare -n, its own loopback), so its
# fixed address 127.0.0.77:53 is free even while another suite runs it. COM1 at
# tcp:shack-pi.invalid:3001 fails within the line's 3 s ("no answer from the
# name lookup within 3 s"), not the resolver's 10 s, and SIGTERM during the
# lookup ends korvel at once, with no note of a failed connection.
# Exit 77 (skipped) when not run as root: the namespace and port 53 need it.
set -euo pipefail
[ "$(id -u)" = 0 ] || { echo "resolver: needs root (unshare -n -m, port 53); skipped" >&2; exit 77; }
if [ -z "${KORVEL_RESOLVER_NETNS:-}" ]; then
  exec env KORVEL_RESOLVER_NETNS=1 unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$0" "$@"
fi
build=$(cd "${1:-$(dirname "$0")/../../build}" && pwd)
korvel=$build/korvel
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "resolver: FAIL: $*" >&2
  exit 1
}
now() { date +%s.%N; }
# Whole milliseconds from $1 to now.
ms_since() { echo "$(now) $1" | awk '{ printf "%d", ($1 - $2) * 1000 }'; }

# The name server that listens and never answers; one line in queries.txt per query.
: >"$work/queries.txt"
perl -MIO::Socket::INET -e '
  my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.77:53", Proto => "udp") or die "bind: $!\n";
  open(my $log, ">>", $ARGV[0]) or die; $log->autoflush(1);
  print "ready\n"; STDOUT->flush;
  while (1) { my $q; $s->recv($q, 512); print $log "query\n"; }' "$work/queries.txt" >"$work/ready.txt" &
server=$!
for ((i = 0; i < 50; i++)); do [ -s "$work/ready.txt" ] && break; sleep 0.1; done
[ -s "$work/ready.txt" ] || fail "the silent name server did not start"
printf 'nameserver 127.0.0.77\noptions timeout:5 attempts:2\n' >"$work/resolv.conf"

# korvel /1 without a screen, COM1 on a name only that server could give, in
# the namespace where /etc/resolv.conf is ours; in the background, its pid in $pid.
start_korvel() {
  unshare -m sh -c 'mount --bind "$1" /etc/resolv.conf && shift && exec "$@"' sh "$work/resolv.conf" \
    env KORVEL_COM1=tcp:shack-pi.invalid:3001 KORVEL_HEADLESS=1 XDG_CONFIG_HOME="$work" "$korvel" /1 \
    </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
}

# --- the lookup gives up with the line's time-out
start=$(now)
start_korvel
wait "$pid" && fail "korvel ended with 0 on a name it cannot look up" || true
took=$(ms_since "$start")
[ -s "$work/queries.txt" ] || fail "the resolver never asked the silent name server"
# Well short of the resolver's own 10 s, with room for a start-up on a loaded machine.
[ "$took" -lt 8000 ] || fail "korvel took $took ms to give up on the name (the time-out is 3 s)"
[ "$took" -ge 2900 ] || fail "korvel gave up on the name after $took ms, before 3 s"
grep -q 'cannot connect to shack-pi.invalid port 3001: no answer from the name lookup within 3 s$' "$work/err" ||
  fail "standard error: $(cat "$work/err")"

# --- SIGTERM during the lookup
: >"$work/queries.txt"
start_korvel
for ((i = 0; i < 100; i++)); do [ -s "$work/queries.txt" ] && break; sleep 0.1; done
[ -s "$work/queries.txt" ] || fail "korvel never asked for the name"
start=$(now)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
took=$(ms_since "$start")
# Without the signal served it would wait out the rest of the 3 s.
[ "$took" -lt 2500 ] || fail "korvel took $took ms to end on SIGTERM during the lookup"
[ "$status" -lt 128 ] || fail "korvel was killed by the signal (status $status) instead of ending on it"
! grep -q 'cannot connect' "$work/err" || fail "a connection the signal cut short was reported: $(cat "$work/err")"

echo "resolver: ok"
