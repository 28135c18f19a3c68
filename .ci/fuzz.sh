#!/usr/bin/env bash
# Fuzzes the scan-file loader for a bounded time, starting from the fixture
# corpus; fails on any finding (crash, sanitizer report, hang, broken invariant).
# Needs clang++ and libFuzzer (Debian: clang-14 and libclang-rt-14-dev).
#   FUZZ_SECONDS=60 .ci/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
seconds="${FUZZ_SECONDS:-60}"
build="$root/${FUZZ_BUILD_DIR:-build-fuzz}"

CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON >/dev/null
cmake --build "$build" -j4 --target scan_file_fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/findings"
cp "$root"/tests/fixtures/scan_files/* "$work/corpus/"

set +e
(cd "$work" && "$build/scan_file_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/findings/" corpus >log 2>&1)
rc=$?
set -e

grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|Done [0-9]+ runs)' \
  "$work/log" || true
if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
  echo "fuzz: scan_file_fuzz failed (exit $rc)" >&2
  tail -n 60 "$work/log" >&2
  mkdir -p "$build/findings"
  for f in "$work/findings"/*; do
    [ -e "$f" ] || continue
    cp "$f" "$build/findings/"
    echo "== finding $build/findings/$(basename "$f") (rerun: $build/scan_file_fuzz FILE):" >&2
    od -c "$f" | head -20 >&2
  done
  exit 1
fi
echo "fuzz: scan_file_fuzz ran ${seconds}s with no finding"
