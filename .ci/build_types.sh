#!/usr/bin/env bash
# Builds everything, tests too, with warnings as errors in each build type a
# user or a packager picks: Release (-O3), MinSizeRel, Debug, and Debian's
# build flags (dpkg-buildflags: -O2, _FORTIFY_SOURCE, no build type's own).
# scripts/test builds RelWithDebInfo. Nothing is run: each optimisation level
# warns of other things, and only a build shows them. JOBS bounds the jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
root="${1:-build-types}"
build() {
  local dir="$root/$1"
  shift
  cmake -S . -B "$dir" -DKORVEL_TESTS=ON -DKORVEL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"${JOBS:-$(nproc)}" >"$dir/build.log" 2>&1 || {
    grep -m 20 -E 'error|warning' "$dir/build.log" >&2
    echo "build_types: $dir fails (the whole log: $dir/build.log)" >&2
    exit 1
  }
  echo "build_types: $dir builds clean"
}
for type in Release MinSizeRel Debug; do build "$type" -DCMAKE_BUILD_TYPE="$type"; done
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" build debian -DCMAKE_BUILD_TYPE=None
