// How fast a clip is written: seconds of sound per second of CPU, for a
// minute of a voice-band tone with noise, encoded to Ogg Opus as the clips
// are (16 kHz mono, 24 kbit/s). Prints the spread of five runs.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "audio/opus_file.h"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6 +
         static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  constexpr int kRate = 16000;
  constexpr double kSeconds = 60;
  std::vector<std::int16_t> sound(static_cast<std::size_t>(kRate * kSeconds));
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0, 800);
  for (std::size_t i = 0; i < sound.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A voice-like warble: a tone gliding between 300 and 900 Hz, and hiss.
    const double f = 600 + 300 * std::sin(2 * std::numbers::pi * 0.7 * t);
    sound[i] = static_cast<std::int16_t>(
        std::clamp(6000 * std::sin(2 * std::numbers::pi * f * t) + noise(rng), -32768.0, 32767.0));
  }
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base ? base : "/tmp") + "/korvel-opus-bench-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  std::vector<double> speed;
  std::uintmax_t bytes = 0;
  for (int run = 0; run < 5; ++run) {
    const std::string path = tmpl + "/clip" + std::to_string(run) + ".opus";
    const double before = cpu_seconds();
    const std::string why = korvel::write_opus_file(path, sound, kRate, "bench");
    const double took = cpu_seconds() - before;
    if (!why.empty()) {
      std::fprintf(stderr, "opus_encode: %s\n", why.c_str());
      return 1;
    }
    bytes = std::filesystem::file_size(path);
    speed.push_back(kSeconds / took);
  }
  std::filesystem::remove_all(tmpl);
  std::sort(speed.begin(), speed.end());
  std::printf(
      "Ogg Opus, 16 kHz mono, 24 kbit/s: %.0f / %.0f / %.0f seconds of sound per CPU second "
      "(min / median / max of 5 runs of %.0f s); %.1f KB a second of sound\n",
      speed.front(), speed[2], speed.back(), kSeconds,
      static_cast<double>(bytes) / kSeconds / 1000);
  return 0;
}
