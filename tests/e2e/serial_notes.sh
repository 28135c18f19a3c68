#!/usr/bin/env bash
# The lines korvel writes on standard error when COM1 will not open, from the
# real program: a missing device; as root, a device of group dialout opened by
# a user outside it (setpriv), and a line another program holds locked (flock);
# and a device named in the configuration file.
# Exit 77 (skipped) when not run as root (the group and lock checks need it),
# or when nobody may not run a copy of korvel in /tmp.
set -euo pipefail
build=$(cd "${1:-$(dirname "$0")/../../build}" && pwd)
korvel=$build/korvel
sim=$build/ft736r-sim
# In /tmp, not $TMPDIR: nobody must reach the files below, and $TMPDIR may be closed (mode 0700).
work=$(mktemp -d /tmp/korvel-notes-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "serial_notes: FAIL: $*" >&2
  exit 1
}
# Runs korvel /1 without a screen, COM1 at $1, under the wrapper command in the
# other arguments; its standard error into $work/err.
run_korvel() {
  local com1=$1
  shift
  "$@" env KORVEL_COM1="$com1" KORVEL_HEADLESS=1 XDG_CONFIG_HOME="${config_home:-$work}" "$korvel" /1 \
    </dev/null >"$work/out" 2>"$work/err" 9>&- && fail "korvel /1 ended with 0" || true
}
expect_err() {
  grep -qF -- "$1" "$work/err" || { cat "$work/err" >&2; fail "no \"$1\" on standard error"; }
}

run_korvel "$work/ttyUSB9"
expect_err "korvel: COM1 (KORVEL_COM1=$work/ttyUSB9): cannot open $work/ttyUSB9: No such file or directory"
expect_err "  Is the CAT adaptor plugged in? \`ls /dev/serial/by-id\` lists the serial adaptors"
grep -q "Device unavailable" "$work/out" || fail "the screen's message is gone"
[ "$(grep -c "cannot open" "$work/err")" = 1 ] || fail "the note is not printed once"

# The device named in the configuration file; an empty variable does not override it.
mkdir -p "$work/korvel"
printf '# the shack\ncom1 = %s\n' "$work/ttyUSB8" >"$work/korvel/korvel.conf"
run_korvel ""
expect_err "korvel: COM1 (com1 = $work/ttyUSB8 in $work/korvel/korvel.conf, line 2): cannot open $work/ttyUSB8: No such file or directory"

if [ "$(id -u)" -ne 0 ]; then
  echo "serial_notes: not root, the dialout and lock cases are skipped"
  exit 77
fi
getent group dialout >/dev/null || fail "no group dialout on this machine"
"$sim" >"$work/line" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/line" ] && break; sleep 0.1; done
line=$(head -1 "$work/line")
[ -c "$line" ] || fail "the simulator gave no line"
chown root:dialout "$line"
chmod 0660 "$line"

as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
# nobody runs a copy: the build may lie under a directory only its owner enters (mode 0700).
mkdir -m 755 "$work/bin"
cp "$korvel" "$work/bin/korvel"
korvel=$work/bin/korvel
"${as_nobody[@]}" "$korvel" --version >/dev/null 2>&1 || {
  echo "serial_notes: nobody may not run $korvel (/tmp closed to other users?): the dialout and lock cases are skipped"
  exit 77
}
# Its configuration directory is another user's (HOME kept across setpriv): no file of its own.
mkdir -m 0700 "$work/private"
config_home=$work/private run_korvel "$line" "${as_nobody[@]}"
expect_err "korvel: COM1 (KORVEL_COM1=$line): cannot open $line: Permission denied"
expect_err "  $line belongs to group dialout and you are not in it: sudo usermod -aG dialout \$USER, then log out and in again."

# A configuration file it may not read stops it before the port.
chmod 0600 "$work/korvel/korvel.conf"
run_korvel "$line" "${as_nobody[@]}"
expect_err "korvel: $work/korvel/korvel.conf: cannot read it: Permission denied"
grep -q "cannot open" "$work/err" && fail "the port was tried after a bad configuration file"
[ ! -s "$work/out" ] || fail "the screen was written after a bad configuration file"

# This script holds the lock, as a second program on the port would.
exec 9<>"$line"
flock -n 9 || fail "cannot lock $line"
run_korvel "$line"
exec 9>&-
expect_err "korvel: COM1 (KORVEL_COM1=$line): cannot open $line: Resource temporarily unavailable"
expect_err "  Another program has the port"
echo "serial_notes: ok"
