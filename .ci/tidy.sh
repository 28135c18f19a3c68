#!/usr/bin/env bash
# CI: clang-tidy with the checks of .clang-tidy over every source of src/ and
# bench/ (tests and fuzz targets included), in parallel; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# The tests' and benchmarks' headers too: clang-tidy parses every file the build compiles.
ensure_packages clang-tidy "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
dir=build-tidy
# Configuring is enough: no source includes a generated file.
cmake -S . -B "$dir" -DKORVEL_TESTS=ON -DKORVEL_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  >/dev/null
# The build's flags are GCC's: a warning option clang lacks (-Wno-restrict) is no finding.
unknown=-Wno-unknown-warning-option
run-clang-tidy -p "$dir" -j "$(nproc)" -quiet -extra-arg="$unknown" "^$PWD/(src|bench)/"
# The fuzz targets are built by clang only (.ci/fuzz.sh); clang-tidy gives each
# the flags of a source beside it in this build.
git ls-files 'src/*_fuzz.cc' | xargs -P "$(nproc)" -n 1 clang-tidy -p "$dir" --quiet --extra-arg="$unknown"
