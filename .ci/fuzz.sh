#!/usr/bin/env bash
# Fuzzes each target of the list below for a bounded time, each from its own
# corpus (the scan-file loader from the scan-file fixtures, the others from
# tests/fixtures/fuzz/NAME); fails on any finding (crash, sanitizer report,
# hang, broken invariant). Adding a target is one line of the list.
# Needs clang++ and libFuzzer (Debian: clang-14 and libclang-rt-14-dev).
#   FUZZ_SECONDS=60 .ci/fuzz.sh            (seconds for each target; default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
seconds="${FUZZ_SECONDS:-30}"
build="$root/${FUZZ_BUILD_DIR:-build-fuzz}"

# target:corpus directory
targets=(
  "scan_file_fuzz:tests/fixtures/scan_files"
  "translator_fuzz:tests/fixtures/fuzz/translator"
  "queries_fuzz:tests/fixtures/fuzz/queries"
  "console_input_fuzz:tests/fixtures/fuzz/console_input"
  "escape_decoder_fuzz:tests/fixtures/fuzz/key_decoder"
  "journal_reader_fuzz:tests/fixtures/fuzz/journal_reader"
  "remote_commands_fuzz:tests/fixtures/fuzz/remote_commands"
  "channel_names_fuzz:tests/fixtures/fuzz/channel_names"
  "control_command_fuzz:tests/fixtures/fuzz/control_command"
)

CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]%%:*}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fuzz() {
  local target=$1 corpus=$2 dir="$work/$1" rc
  mkdir "$dir" "$dir/corpus" "$dir/findings"
  cp "$root/$corpus"/* "$dir/corpus/"
  set +e
  (cd "$dir" && "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/findings/" corpus >log 2>&1)
  rc=$?
  set -e

  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|Done [0-9]+ runs)' \
    "$dir/log" || true
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$dir/findings")" ]; then
    echo "fuzz: $target failed (exit $rc)" >&2
    tail -n 60 "$dir/log" >&2
    mkdir -p "$build/findings"
    for f in "$dir/findings"/*; do
      [ -e "$f" ] || continue
      cp "$f" "$build/findings/"
      echo "== finding $build/findings/$(basename "$f") (rerun: $build/$target FILE):" >&2
      od -c "$f" | head -20 >&2
    done
    return 1
  fi
  echo "fuzz: $target ran ${seconds}s with no finding"
}

failed=0
for t in "${targets[@]}"; do
  fuzz "${t%%:*}" "${t#*:}" || failed=1
done
exit "$failed"
