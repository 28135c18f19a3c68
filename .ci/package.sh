#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs it from there, installs
# a fresh clone after scripts/demo (a build of two targets only), renders
# every manual page and fails on any warning, builds the Debian package, lists
# it, and (as root, as in CI) installs it with apt-get and runs what it gave.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build="${1:-build}"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DKORVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

tmp=$(mktemp -d /tmp/korvel-package-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

echo "== cmake --install into $tmp/prefix"
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
[ "$("$tmp/prefix/bin/korvel" --version)" = "korvel $version" ] || fail "korvel --version"
for program in "$tmp"/prefix/bin/*; do
  "$program" --help >/dev/null || fail "$(basename "$program") --help"
done
for f in README.md docs/guide/usage.md docs/guide/settings.md examples/2m.txt; do
  [ -s "$tmp/prefix/share/doc/korvel/$f" ] || fail "share/doc/korvel/$f missing"
done
grep -q $'\r$' "$tmp/prefix/share/doc/korvel/examples/2m.txt" || fail "the example lost its CR LF"

# From a fresh clone, the README's way in: scripts/demo (which builds korvel
# and ft736r-sim only), then cmake --install, which must build the rest itself.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "== a fresh clone: scripts/demo, then cmake --install"
  git clone -q "$(pwd)" "$tmp/clone"
  # Headless, the demo's range dialog cannot be answered: korvel ends at once (1).
  (cd "$tmp/clone" && KORVEL_HEADLESS=1 KORVEL_DEMO_DIR="$tmp/demo" scripts/demo >"$tmp/demo.log" 2>&1) || true
  [ -x "$tmp/clone/build/korvel" ] || { cat "$tmp/demo.log" >&2; fail "scripts/demo built no korvel"; }
  [ ! -e "$tmp/clone/build/korvel-report" ] || fail "scripts/demo built korvel-report: this check tests nothing"
  cmake --install "$tmp/clone/build" --prefix "$tmp/clone-prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install after scripts/demo"; }
  for program in korvel korvel-report ft736r-sim; do
    "$tmp/clone-prefix/bin/$program" --help >/dev/null || fail "$program after scripts/demo"
  done
  rm -rf "$tmp/clone" "$tmp/clone-prefix"
else
  echo "== not a git checkout: no fresh clone to install from"
fi

echo "== manual pages"
pages=("$tmp"/prefix/share/man/man1/*.1)
[ ${#pages[@]} -ge 2 ] || fail "manual pages missing"
for page in "${pages[@]}"; do
  MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$tmp/warnings"
  if [ -s "$tmp/warnings" ]; then
    cat "$tmp/warnings" >&2
    fail "$(basename "$page") renders with warnings"
  fi
  echo "$(basename "$page"): no warnings"
done

# The pages keep up with the programs: every simulator option, every setting.
sim_page=$(LC_ALL=C MANWIDTH=200 man -l "$tmp/prefix/share/man/man1/ft736r-sim.1" 2>/dev/null)
for opt in $("$tmp/prefix/bin/ft736r-sim" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$opt" <<<"$sim_page" || fail "ft736r-sim.1 lacks $opt"
done
report_page=$(LC_ALL=C MANWIDTH=200 man -l "$tmp/prefix/share/man/man1/korvel-report.1" 2>/dev/null)
for opt in $("$tmp/prefix/bin/korvel-report" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$opt" <<<"$report_page" || fail "korvel-report.1 lacks $opt"
done
korvel_page=$(LC_ALL=C MANWIDTH=200 man -l "$tmp/prefix/share/man/man1/korvel.1" 2>/dev/null)
for var in $("$tmp/prefix/bin/korvel" --help | grep -o 'KORVEL_[A-Z0-9]*' | sort -u); do
  grep -q "$var" <<<"$korvel_page" || fail "korvel.1 lacks $var"
done

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$tmp/deb" >/dev/null)
deb=("$tmp"/deb/korvel_*.deb)
[ -f "${deb[0]}" ] || fail "no package built"
dpkg-deb -c "${deb[0]}"
contents=$(dpkg-deb -c "${deb[0]}")
for f in usr/bin/korvel usr/bin/korvel-report usr/bin/ft736r-sim usr/share/man/man1/korvel.1 \
  usr/share/man/man1/korvel-report.1 usr/share/man/man1/ft736r-sim.1 usr/share/doc/korvel/README.md \
  usr/share/doc/korvel/docs/guide/settings.md \
  usr/share/doc/korvel/examples/2m.txt; do
  grep -q "\./$f\$" <<<"$contents" || fail "$f not in the package"
done
depends=$(dpkg-deb -f "${deb[0]}" Depends)
echo "Depends: $depends"
for lib in libc6 libncursesw6 libtinfo6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done

if [ "$(id -u)" -ne 0 ]; then
  echo "== not root: the package is not installed into this machine"
  exit 0
fi
echo "== apt-get install ${deb[0]##*/}"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${deb[0]}" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq korvel >/dev/null; rm -rf "$tmp"' EXIT
[ "$(command -v korvel)" = /usr/bin/korvel ] || fail "korvel is not /usr/bin/korvel"
[ "$(korvel --version)" = "korvel $version" ] || fail "installed korvel --version"
man -w korvel
[ "$(man -w korvel)" = /usr/share/man/man1/korvel.1 ] || fail "man -w korvel"
echo "package: all checks passed"
