#!/usr/bin/env bash
# korvel-report on a disk that fills up during its write: a small tmpfs in a
# mount namespace of its own. The file it would have replaced stays as it was,
# no temporary file is left and the message names the file and "Disk full".
# Exit 77 (skipped) when a mount namespace cannot be made (not root).
set -euo pipefail
build=$(cd "${1:-$(dirname "$0")/../../build}" && pwd)
report=$build/korvel-report
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "report_full_disk: FAIL: $*" >&2
  exit 1
}
unshare -m true 2>/dev/null || exit 77

# 3000 frequencies heard once each: --all writes some 100 kB of table and picture.
{
  echo "record,time,version,port,start_mhz,stop_mhz,step_khz,scan_file,count,mode,dwell_ms,frequency_mhz,frequency_khz,smeter,pass,action,ended,code,message,lost"
  echo "run,2026-12-24T22:00:00+01:00,1.7.0,COM1=,144.000,146.000,25,,81,FM,100,,,,,,,,,"
  awk 'BEGIN { for (i = 0; i < 3000; i++)
    printf "hit,2026-12-24T22:%02d:%02d+01:00,,,,,,,,,,,%d,%d,1,,,,,\n", i / 60 % 60, i % 60, 144000 + 5 * i, i % 100 }'
} >"$work/night.csv"
mkdir "$work/disk"
printf 'the table of last night\r\n' >"$work/old"

# Inside the namespace: a 32 kB disk holding last night's table, the report
# over it, and what is left on the disk afterwards.
unshare -m sh -c '
  disk=$1; report=$2; work=$3
  mount -t tmpfs -o size=32k tmpfs "$disk" || exit 77
  cp "$work/old" "$disk/night.txt"
  "$report" "$work/night.csv" --all --s "$disk/night.txt" --svg "$disk/night.svg" 2>"$work/err"
  echo $? >"$work/status"
  ls -A "$disk" >"$work/left"
  cp "$disk/night.txt" "$work/after"
' sh "$work/disk" "$report" "$work" || exit $?

[ "$(cat "$work/status")" = 1 ] || { cat "$work/err" >&2; fail "exit status $(cat "$work/status"), not 1"; }
grep -qxF "korvel-report: $work/disk/night.txt: Disk full" "$work/err" ||
  { cat "$work/err" >&2; fail "no Disk full for night.txt"; }
grep -qxF "korvel-report: $work/disk/night.svg: cannot be written" "$work/err" ||
  { cat "$work/err" >&2; fail "no message for night.svg"; }
cmp -s "$work/old" "$work/after" || fail "night.txt is no longer last night's table"
[ "$(cat "$work/left")" = night.txt ] || fail "left on the disk: $(tr '\n' ' ' <"$work/left")"
echo "report_full_disk: ok"
