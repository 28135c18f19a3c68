#!/usr/bin/env bash
# Peak memory (RSS) and time of korvel-report against the size of the journal:
# synthetic journals of 10^5, 10^6 and 10^7 hits (one run over 200 frequencies,
# 50 hits a second), read for --summary, --w, --w --all, --svg and --png (the
# band picture; the time headless Chromium takes to open it, when installed),
# beside the same GROUP BY
# frequency in awk and in sqlite3 (when installed). Prints figures and checks
# nothing.
#
#   bench/report_memory.sh [BUILD_DIR] [HITS...]   (defaults: build, 10^4 to 10^7)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000 10000000)
report=$build/korvel-report
[ -x "$report" ] || { echo "report_memory: $report is missing" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "report_memory: /usr/bin/time is missing (Debian package time)" >&2; exit 2; }
work=$(mktemp -d /tmp/korvel-report-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT

# make_journal HITS FILE: the synthetic journal.
source "$root/bench/make_journal.sh"

measure() {  # label journal args...
  local label=$1 j=$2
  shift 2
  /usr/bin/time -f '%M %e' -o "$work/time.txt" "$report" "$j" "$@" >/dev/null 2>"$work/err.txt" ||
    { echo "  $label: failed: $(head -2 "$work/err.txt")"; return 0; }
  read -r kb secs <"$work/time.txt"
  awk -v l="$label" -v kb="$kb" -v s="$secs" -v size="$(stat -c %s "$j")" 'BEGIN {
    printf "  %-14s peak RSS %8.1f MB  (%.3f x the journal)  %6.2f s\n", l, kb / 1024, kb * 1024 / size, s }'
}

baseline() {  # label journal command...
  local label=$1 j=$2
  shift 2
  /usr/bin/time -f '%M %e' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" ||
    { echo "  $label: failed: $(head -2 "$work/err.txt")"; return 0; }
  read -r kb secs <"$work/time.txt"
  awk -v l="$label" -v kb="$kb" -v s="$secs" 'BEGIN { printf "  %-14s peak RSS %8.1f MB                         %6.2f s\n", l, kb / 1024, s }'
}

echo "korvel-report memory against journal size ($("$report" --version))"
for n in "${sizes[@]}"; do
  j=$work/j$n.csv
  make_journal "$n" "$j"
  echo "$n hits, $(awk -v b="$(stat -c %s "$j")" 'BEGIN { printf "%.1f MB", b / 1048576 }') journal:"
  measure --summary "$j" --summary
  measure --w "$j" --w "$work/out.w"
  measure "--w --all" "$j" --all --w "$work/out.w"
  measure --svg "$j" --svg "$work/out.svg"
  measure --png "$j" --png "$work/out.png"
  echo "    band picture: $(stat -c %s "$work/out.svg") bytes, $(grep -c '<rect class="bin"' "$work/out.svg") bins"
  if command -v chromium >/dev/null; then
    # Opened and drawn by headless Chromium, beside the same for an empty picture (its start-up).
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>' >"$work/empty.svg"
    for svg in out empty; do
      baseline "chromium $svg" "$j" timeout 120 chromium --headless --no-sandbox --disable-gpu \
        --screenshot="$work/shot.png" --window-size=1280,1100 "file://$work/$svg.svg"
    done
  fi
  baseline awk "$j" awk -F, '$1 == "hit" { n[$13]++; if (!($13 in lo) || $14 < lo[$13]) lo[$13] = $14
    if ($14 > hi[$13]) hi[$13] = $14 } END { for (f in n) print f, n[f], lo[f], hi[f] }' "$j"
  if command -v sqlite3 >/dev/null; then
    baseline sqlite3 "$j" sqlite3 :memory: -cmd ".mode csv" -cmd ".import $j j" \
      "SELECT frequency_khz, COUNT(*), MIN(smeter + 0), MAX(smeter + 0) FROM j WHERE record = 'hit' GROUP BY frequency_khz;"
  fi
  rm -f "$j" "$work/out.w" "$work/out.svg" "$work/out.png"
done
