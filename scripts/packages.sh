# Installs the Debian packages a step needs when they are missing (as root),
# or says the exact apt-get line to run. Sourced by the other scripts.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]} ..."
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing Debian packages. Run:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

BUILD_PACKAGES=(g++ cmake make pkg-config libncurses-dev libbenchmark-dev librsvg2-dev libcairo2-dev
  libmosquitto-dev nlohmann-json3-dev libmicrohttpd-dev libcpp-httplib-dev libpulse-dev
  libopusenc-dev zlib1g-dev libshout-dev)
TEST_PACKAGES=(googletest libgtest-dev libhamlib-utils ser2net tmux librsvg2-bin libpng-dev libxml2-dev
  mosquitto mosquitto-clients chromium chromium-driver python3-selenium influxdb iproute2
  python3 util-linux pulseaudio pulseaudio-utils libopusfile-dev opus-tools openssl coreutils icecast2)
# scripts/demo with KORVEL_DEMO_AUDIO=1: a sound server and pactl for its null sink.
DEMO_AUDIO_PACKAGES=(pulseaudio pulseaudio-utils)
# bench/figures.sh: the competing load, Hamlib's rigctld, a serial server,
# perf for korvel's CPU time, script for its terminal output and time for
# korvel-report's peak memory; bench/flapping_broker.sh: tmux and python3.
BENCH_PACKAGES=(stress-ng libhamlib-utils ser2net linux-perf bsdutils time mosquitto mosquitto-clients
  chromium chromium-driver python3-selenium tmux python3)
# .ci/package.sh: manual pages rendered, the Debian package's dependencies;
# .ci/build_types.sh: Debian's build flags (dpkg-buildflags).
PACKAGE_PACKAGES=(man-db groff-base dpkg-dev)
