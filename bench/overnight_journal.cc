// A simulated night of scanning, written as a journal: the whole program on the
// fake machine's virtual clock from 22:00 to 07:00 over 144-146 MHz in 25 kHz
// steps, with a band whose stations come and go through the night. Takes a
// few seconds of real time.
//
//     build/overnight_journal night.csv
//     build/korvel-report night.csv --svg night.svg --png night.png --summary
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "control/state.h"
#include "platform/errors.h"
#include "platform/fake/fake_journal.h"
#include "platform/fake/fake_machine.h"
#include "program/main_sequence.h"
#include "testing/fake_link.h"
#include "testing/fake_run.h"

namespace {

using korvel::FakeMachine;

constexpr double kStart = 22 * 3600.0;  ///< 22:00 local
constexpr double kLength = 9 * 3600.0;  ///< until 07:00
constexpr double kHour = 3600.0;

struct Station {
  double mhz;
  double strength;
  /// The chance of being on the air at a squelch query, by hours since 22:00.
  double (*duty)(double hours);
};

const Station kStations[] = {
    // The calling channel: busy in the evening, dead after midnight, waking at six.
    {145.500, 70, [](double h) { return h < 1.5   ? 25.0
                                        : h < 2.5 ? 6.0
                                        : h < 7.5 ? 0.5
                                                  : 20.0; }},
    // A weekly net from 22:30 to 23:15.
    {145.600, 85, [](double h) { return h > 0.5 && h < 1.25 ? 55.0 : 0.3; }},
    // Packet bursts all night.
    {144.800, 45, [](double) { return 8.0; }},
    // A weak beacon, on all the time.
    {145.175, 22, [](double) { return 60.0; }},
    // Morning SSB activity from 05:30.
    {144.300, 55, [](double h) { return h > 7.5 ? 30.0 : 0.0; }},
    // A late-night pair chatting on a simplex channel from 01:00 to 02:30.
    {145.350, 60, [](double h) { return h > 3 && h < 4.5 ? 35.0 : 0.0; }},
    // Now and then something far away.
    {145.025, 15, [](double) { return 0.6; }},
};

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: overnight_journal JOURNAL.csv\n"
      "  writes a simulated night of scanning (22:00 to 07:00, 144-146 MHz) as a journal\n";
  const std::string arg = argc == 2 ? argv[1] : "";
  if (arg == "--help" || arg == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // An option is no journal's name: a typo is not written as a file named "--x".
  if (argc != 2 || arg.empty() || arg[0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  FakeMachine fm(kStart);
  korvel::FakeJournal journal(fm, "2026-12-24", "+01:00");
  korvel::sim::Band band;
  for (const Station& s : kStations) {
    band.signals.push_back({std::lround(s.mhz * 1e6), s.strength, 0, 0});
  }
  korvel::sim::Settings settings;
  settings.keep_log = false;
  settings.smeter_spread_percent = 8;
  korvel::sim::SimulatedRadio radio(fm, band, settings);

  fm.type_at(0.1, "144\r146\r25\r100\rf\r");
  double next_update = 0;
  bool quit = false;
  fm.on_wait = [&](FakeMachine& m) {
    if (m.now() >= next_update) {
      const double hours = m.now() / kHour;
      for (std::size_t i = 0; i < std::size(kStations); ++i) {
        radio.model.band.signals[i].duty_percent = kStations[i].duty(hours);
      }
      next_update = m.now() + 60;
    }
    if (m.now() >= kLength && !quit) {
      m.press(FakeMachine::esc());
      quit = true;
    }
  };
  fm.set_time_limit(kLength + 600);
  int status = 0;
  try {
    korvel::testing::FakeRun with;
    with.journal(journal);
    status = korvel::run_program(fm, "/1", with.setup());
  } catch (const FakeMachine::TimeLimit&) {
    std::fprintf(stderr, "overnight_journal: the scan did not end\n");
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << journal.content;
  std::printf("%zu records, %d passes, %.0f s of virtual time, exit status %d\n",
              journal.records.size(), korvel::pass_count, fm.now(), status);
  return out ? 0 : 1;
}
