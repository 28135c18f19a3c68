/*
 * Drives a simulated transceiver with command frames at chosen times and checks its state, its log
 * and the bytes it sends back. receive() takes the written bytes with the time of the write and
 * returns the radio's bytes stamped with their arrival times, so timing is checked without
 * waiting. CAT on has to come first unless the settings start the radio in that mode. The times
 * given to a radio rise from call to call, because pauses decide where frames begin. Random
 * behaviour follows a seed, so whole runs can be compared byte for byte.
 */
#include "sim/transceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cat/smeter_curve.h"
#include "testing/wire_bytes.h"

namespace korvel::sim {
namespace {

using namespace korvel::testing;

// Drops the times and keeps the bytes, zeros included. Expected replies are therefore built as
// std::string(5, '\0'), since a plain literal would end at its first zero.
std::string text_of(const std::vector<Emission>& out) {
  std::string s;
  for (const Emission& e : out) s += e.byte;
  return s;
}

// Goes through the band text parser, with the fields in the order frequency, strength, duty,
// bandwidth. std::to_string writes six decimals, so a frequency in MHz keeps its single hertz.
Band one_signal(double mhz, double strength, double duty, double bandwidth_khz) {
  return parse_band(std::to_string(mhz) + " " + std::to_string(strength) + " " +
                        std::to_string(duty) + " " + std::to_string(bandwidth_khz),
                    "test");
}

// A radio that is switched on and whose clock the test moves on by a second a
// command, so that no pause between commands can join or split frames.
struct RadioFixture : ::testing::Test {
  Transceiver radio{Band{}};
  double t = 0;

  std::vector<Emission> send(const std::string& frame) {
    // The clock moves before the write, so the first command goes out at 1 s.
    t += 1;
    return radio.receive(frame, t);
  }
  void switch_on() { send(kCatOn); }
};

TEST_F(RadioFixture, DecodesTheProgramsCommands) {
  switch_on();
  EXPECT_TRUE(radio.cat_on());
  // The digits count in steps of 10 Hz, and the first one may exceed 9 to carry the gigahertz: C9
  // 61 00 00 is 12 hundreds, then 96.10000, which makes 1296.1 MHz.
  EXPECT_TRUE(send(tune_frame(0xC9, 0x61, 0x00, 0x00)).empty());
  EXPECT_EQ(radio.frequency_hz(), 1'296'100'000);
  EXPECT_TRUE(send(mode_frame(0x88)).empty());
  EXPECT_EQ(radio.mode(), "FMN");
  EXPECT_TRUE(send(mode_frame(0x01)).empty());
  EXPECT_EQ(radio.mode(), "USB");
  EXPECT_TRUE(send(k8E).empty());
  EXPECT_TRUE(send(kCatOffFrame).empty());
  EXPECT_FALSE(radio.cat_on());
  EXPECT_EQ(radio.log_texts(),
            (std::vector<std::string>{"cat-on", "set-frequency 1296.100000 MHz", "mode FMN",
                                      "mode USB", "command-8e", "cat-off"}));
}

TEST_F(RadioFixture, KeepsItsStateOnCommandsItCannotCarryOut) {
  switch_on();
  send(tune_frame(0x14, 0x50, 0x10, 0x00));
  send(mode_frame(0x01));
  // The low half of 1A is not a decimal digit, so the whole frame is refused and 145.010 MHz
  // stays.
  send(tune_frame(0x1A, 0x00, 0x00, 0x00));
  send(mode_frame(0x33));
  EXPECT_TRUE(send(bytes_of({1, 2, 3, 4, 0x42})).empty());
  EXPECT_EQ(radio.frequency_hz(), 145'010'000);
  EXPECT_EQ(radio.mode(), "USB");
  const auto texts = radio.log_texts();
  // Entries 0 to 2 are CAT on, the good tuning and the good mode, so the refusals start at 3.
  EXPECT_EQ(texts[3], "set-frequency with bad BCD (ignored)");
  EXPECT_EQ(texts[4], "mode with unknown mode byte 33 (ignored)");
  EXPECT_EQ(texts[5], "unknown opcode 42 (ignored)");
  // Unknown frames do not throw the framing off: the next query is answered.
  EXPECT_EQ(send(kSquelchQuery).size(), 5u);
}

TEST_F(RadioFixture, WithCatOffOnlyCatOnIsHeard) {
  EXPECT_TRUE(send(kSquelchQuery).empty());
  EXPECT_TRUE(send(kSmeterQuery).empty());
  send(tune_frame(0x43, 0x50, 0x00, 0x00));
  // This is the frequency the radio starts on; the 435 MHz tuning above left it alone.
  EXPECT_EQ(radio.frequency_hz(), 145'000'000);
  EXPECT_EQ(radio.log_texts()[0], "ignored with CAT off: squelch-query");
  switch_on();
  EXPECT_EQ(send(kSquelchQuery).size(), 5u);
  send(kCatOffFrame);
  EXPECT_TRUE(send(kSquelchQuery).empty());
}

TEST_F(RadioFixture, CountsAndReportsOnlyTheCommandsItCarriesOut) {
  std::vector<int> seen;
  radio.on_command = [&](std::uint8_t opcode) {
    // Reported before the answer: the counters already include this command.
    if (opcode == kOpSquelchQuery) {
      // The squelch query sent with CAT off was not counted, so the first one to reach this hook
      // is number 1.
      EXPECT_EQ(radio.squelch_queries(), 1);
    }
    seen.push_back(opcode);
  };
  send(tune_frame(0x43, 0x50, 0x00, 0x00));  // ignored with CAT off
  send(kSquelchQuery);
  switch_on();
  send(tune_frame(0x43, 0x50, 0x00, 0x00));
  send(tune_frame(0x14, 0x50, 0x10, 0x00));
  send(kSquelchQuery);
  send(kSmeterQuery);
  // Silences the reply only: the query below is still counted and reported to the hook.
  radio.faults.no_smeter_reply = true;
  EXPECT_TRUE(send(kSmeterQuery).empty());  // asked, though unanswered
  EXPECT_EQ(seen, (std::vector<int>{kOpCatOn, kOpSetFrequency, kOpSetFrequency, kOpSquelchQuery,
                                    kOpSmeterQuery, kOpSmeterQuery}));
  EXPECT_EQ(radio.tunes(), 2);
  EXPECT_EQ(radio.squelch_queries(), 1);
  EXPECT_EQ(radio.smeter_queries(), 2);
  // Frames are counted even when ignored: two with CAT off, CAT on itself, two tunings, one
  // squelch query and two S-meter queries.
  EXPECT_EQ(radio.frames(), 8);
}

TEST(CatMode, ARadioLeftInCatModeAnswersWithoutCatOn) {
  Settings settings;
  settings.starts_with_cat_on = true;
  Transceiver left_on(Band{}, settings);
  EXPECT_TRUE(left_on.cat_on());
  // An empty band has nothing to open the squelch, and a closed squelch is answered with five zero
  // bytes.
  EXPECT_EQ(text_of(left_on.receive(kSquelchQuery, 1)), std::string(5, '\0'));
  left_on.receive(kCatOffFrame, 2);
  EXPECT_TRUE(left_on.receive(kSquelchQuery, 3).empty());
}

TEST_F(RadioFixture, HamlibStyleParametersAreIgnored) {
  // Hamlib fills unused parameters with 00 and sends CAT off as 80 80 80 80 80.
  send(bytes_of({0, 0, 0, 0, 0x00}));
  EXPECT_TRUE(radio.cat_on());
  // Only the fifth byte selects the command here; the four before it are free to differ from those
  // in kSquelchQuery.
  EXPECT_EQ(text_of(send(bytes_of({0, 0, 0, 0, 0xE7}))), std::string(5, '\0'));
  send(bytes_of({0x80, 0x80, 0x80, 0x80, 0x80}));
  EXPECT_FALSE(radio.cat_on());
}

TEST(Framing, PartialFrameIsDroppedAfterAPause) {
  Transceiver radio(Band{});
  const double gap = radio.settings.frame_gap;
  radio.receive(kCatOn, 0);
  radio.receive(kSquelchQuery.substr(0, 3), 1);                   // the rest never comes
  // The extra 10 ms is more than the 6.9 ms that three bytes take on the line, so the pause
  // exceeds the gap even when counted from the arrival of the last one.
  const auto out = radio.receive(kSquelchQuery, 1 + gap + 0.01);  // a whole frame after the pause
  EXPECT_EQ(out.size(), 5u);
  EXPECT_EQ(radio.log_texts()[1], "discarded partial frame");
  EXPECT_EQ(radio.log()[1].bytes, kSquelchQuery.substr(0, 3));
}

TEST(Framing, BytesWithinTheGapMakeOneFrame) {
  Transceiver radio(Band{});
  radio.receive(kCatOn, 0);
  // Hamlib writes one byte every 30 ms.
  std::vector<Emission> out;
  for (int i = 0; i < 5; ++i) {
    // Each byte comes in a call of its own, so the radio has to keep the unfinished frame between
    // calls. Only the fifth call completes it and returns the reply.
    out = radio.receive(kSquelchQuery.substr(i, 1), 1 + 0.030 * i);
    if (i < 4) {
      EXPECT_TRUE(out.empty()) << i;
    }
  }
  EXPECT_EQ(out.size(), 5u);
  // CAT on and the one query assembled from five writes.
  EXPECT_EQ(radio.frames(), 2);
}

TEST(Framing, CarriageReturnAfterCatOffDoesNotShiftTheNextRun) {
  // The next run may start a few milliseconds later, or after a long pause.
  for (double next_run : {1.001, 3.0}) {
    // At 1.001 s the six bytes written at 1 s are still on the line, as they need 13.75 ms. No
    // pause separates the CR from the next CAT on, so the CR has to be dropped without the help of
    // the frame gap.
    Transceiver radio(Band{});
    radio.receive(kCatOn, 0);
    radio.receive(kCatOffFrame + "\r", 1);  // the program's CAT off carries the serial line end
    radio.receive(kCatOn, next_run);
    const auto out = radio.receive(kSquelchQuery, next_run + 0.001);
    EXPECT_EQ(text_of(out), std::string(5, '\0')) << next_run;
    EXPECT_TRUE(radio.cat_on());
    // The dropped CR leaves no entry, not even one for a discarded partial frame.
    EXPECT_EQ(radio.log_texts(),
              (std::vector<std::string>{"cat-on", "cat-off", "cat-on", "squelch-query",
                                        "reply squelch closed"}));
  }
}

TEST(Framing, StrayCarriageReturnWithCatOnShiftsFramesUntilAPause) {
  Transceiver radio(Band{});
  radio.receive(kCatOn, 0);
  EXPECT_TRUE(radio.receive("\r" + kSquelchQuery, 1).empty());  // read as 0D 20 20 20 20
  // The last byte of the previous query was left over and starts this frame, which again leaves
  // one byte behind. Without a pause the shift would go on for ever.
  EXPECT_TRUE(radio.receive(kSquelchQuery, 1.05).empty());      // still one byte off
  EXPECT_EQ(radio.receive(kSquelchQuery, 2).size(), 5u);        // the pause has realigned it
}

TEST(ReplyTiming, QueryAndReplyTakeElevenBitsAByteAt4800Baud) {
  for (double delay : {0.005, 0.0, 0.040}) {
    Transceiver radio(Band{});
    // Set after construction, so the radio must read its settings when it answers and not keep a
    // copy of the delay.
    radio.settings.processing_delay = delay;
    radio.receive(kCatOn, 0);
    const double t = 10;
    const auto out = radio.receive(kSquelchQuery, t);
    ASSERT_EQ(out.size(), 5u);
    const double byte = 11.0 / 4800;
    EXPECT_NEAR(out.back().t - t, 10 * byte + delay, 1e-9) << delay;  // about 22.9 ms + delay
    // The query takes five byte times and a byte is stamped when it is complete, so the first
    // reply byte comes at six byte times plus the delay.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i].t, t + (6 + i) * byte + delay, 1e-9);
  }
}

TEST(ReplyTiming, BytesWrittenTogetherQueueOnTheLine) {
  Transceiver radio(Band{});
  const double byte = radio.settings.byte_seconds;
  // CAT on and two queries in one write: the second query has its last byte at 15 bytes.
  const auto out = radio.receive(kCatOn + kSquelchQuery + kSmeterQuery, 0);
  ASSERT_EQ(out.size(), 10u);
  // The first query ends at 10 bytes, after the 5 that CAT on takes; the delay and one byte time
  // follow.
  EXPECT_NEAR(out[0].t, 11 * byte + 0.005, 1e-9);
  EXPECT_NEAR(out[5].t, 16 * byte + 0.005, 1e-9);  // waits for the first reply to finish
  // No two reply bytes may overlap on the line. The tiny allowance is for floating-point rounding.
  for (std::size_t i = 1; i < out.size(); ++i) EXPECT_GE(out[i].t - out[i - 1].t, byte - 1e-12);
}

TEST(Squelch, OpensWithinTheBandwidthOfASignalThatIsOn) {
  // A bandwidth of 12.5 kHz reaches 6.25 kHz to either side, so the squelch opens from 145.49375
  // to 145.50625 MHz with both ends included. The case just outside is a single 10 Hz step
  // further.
  Transceiver radio(one_signal(145.5, 80, 100, 12.5));
  radio.receive(kCatOn, 0);
  struct Case {
    std::string tune;
    char first;
  };
  const std::vector<Case> cases = {
      {tune_frame(0x14, 0x55, 0x00, 0x00), '\x80'},  // on the carrier
      {tune_frame(0x14, 0x55, 0x06, 0x25), '\x80'},  // at the edge: 6.25 kHz off
      {tune_frame(0x14, 0x54, 0x93, 0x75), '\x80'},
      {tune_frame(0x14, 0x55, 0x06, 0x26), '\x00'},  // just outside
      {tune_frame(0x14, 0x55, 0x25, 0x00), '\x00'},
  };
  double t = 1;
  for (const auto& c : cases) {
    radio.receive(c.tune, t);
    const std::string reply = text_of(radio.receive(kSquelchQuery, t + 0.5));
    EXPECT_EQ(reply, std::string(5, c.first)) << hex_bytes(c.tune);
    t += 1;
  }
}

TEST(Squelch, DutyCycleSetsHowOftenTheSignalIsOn) {
  for (double duty : {0.0, 30.0, 100.0}) {
    Transceiver radio(one_signal(433.5, 50, duty, 12.5));
    radio.receive(kCatOn, 0);
    radio.receive(tune_frame(0x43, 0x35, 0x00, 0x00), 0.5);
    int open = 0;
    const int queries = 1000;
    for (int i = 0; i < queries; ++i) open += radio.receive(kSquelchQuery, 1 + i)[0].byte == '\x80';
    // If the draws are independent, a duty of 30 percent gives about 300 openings in 1000 with a
    // standard deviation near 14.5, so a margin of 60 is about four of them.
    EXPECT_NEAR(open, queries * duty / 100, 60) << duty;
  }
}

// Records 200 squelch queries as 'o' for open or '.' for closed, with the raw S-meter byte added
// after every 'o'. The half-time duty and the 10 percent spread make both parts depend on the
// seed, so equal strings mean equal random draws.
std::string open_pattern(std::uint32_t seed, Faults faults = {}) {
  Settings settings;
  settings.seed = seed;
  settings.smeter_spread_percent = 10;
  Transceiver radio(one_signal(145.6, 60, 50, 12.5), settings, faults);
  radio.receive(kCatOn, 0);
  radio.receive(tune_frame(0x14, 0x56, 0x00, 0x00), 0.5);
  std::string pattern;
  for (int i = 0; i < 200; ++i) {
    const auto reply = radio.receive(kSquelchQuery, 1 + i);
    // The last byte is read, not the first, because garbage may come before the reply; the S-meter
    // byte below is taken the same way.
    pattern += reply.back().byte == '\x80' ? 'o' : '.';
    if (pattern.back() == 'o') pattern += text_of(radio.receive(kSmeterQuery, 1.5 + i)).back();
  }
  return pattern;
}

TEST(Seed, SameSeedSameRun) {
  EXPECT_EQ(open_pattern(7), open_pattern(7));
  EXPECT_NE(open_pattern(7), open_pattern(8));
}

TEST(Seed, GarbageDoesNotChangeWhatIsOnTheAir) {
  Faults noisy;
  noisy.garbage_before_reply = 1;
  // Holds only if making garbage does not use up draws that decide the signal; otherwise the
  // patterns would part after the first noisy reply.
  EXPECT_EQ(open_pattern(3, noisy), open_pattern(3));
}

TEST(Smeter, ReadsTheStrengthOfTheSignalHeard) {
  for (double strength : {0.0, 24.0, 60.0, 61.0, 80.0, 100.0}) {
    Transceiver radio(one_signal(1296.2, strength, 100, 3));
    radio.receive(kCatOn, 0);
    radio.receive(tune_frame(0xC9, 0x62, 0x00, 0x00), 1);
    // Even a strength of 0 opens the squelch: the signal being on and in reach decides that, not
    // its level.
    ASSERT_EQ(radio.receive(kSquelchQuery, 2)[0].byte, '\x80');
    const std::string reply = text_of(radio.receive(kSmeterQuery, 3));
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply, std::string(5, reply[0]));
    // The comparison is exact, so a strength added to the list has to be one that some raw byte
    // reads back as.
    EXPECT_EQ(smeter_percent(static_cast<std::uint8_t>(reply[0])), strength) << strength;
  }
}

TEST(Smeter, FixedByteAndQuietFrequency) {
  Settings settings;
  settings.fixed_smeter_byte = 0xC8;
  Transceiver fixed(Band{}, settings);
  fixed.receive(kCatOn, 0);
  // The band is empty, so the fixed byte is sent whatever is on the air.
  EXPECT_EQ(text_of(fixed.receive(kSmeterQuery, 1)), std::string(5, '\xC8'));

  Transceiver quiet(Band{});
  quiet.receive(kCatOn, 0);
  const std::string reply = text_of(quiet.receive(kSmeterQuery, 1));
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(smeter_percent(static_cast<std::uint8_t>(reply[0])), 0);
}

// Every fault, seen on a squelch query after CAT on (frame 1) and a tuning (frame 2)
// to a steady signal, so that the true reply is five bytes of 0x80.
struct FaultCase {
  // The cases below fill these fields by position, so their order matters.
  std::string name;
  Faults faults;
  std::string query = kSquelchQuery;
  std::size_t reply_bytes;      // bytes that come back for the query
  std::size_t tuning_bytes;     // bytes that come back for the tuning command
  // Must be false for a case with fewer than five reply bytes: the check takes the last five, and
  // size() - 5 would wrap round.
  bool reply_ends_true = true;  // the last five bytes are the true (open) squelch reply
};

// Builds a Faults with one knob turned. It takes a plain function pointer, so the lambdas passed
// in cannot capture anything.
Faults with(void (*set)(Faults&)) {
  Faults f;
  set(f);
  return f;
}

TEST(Faults, EachKnob) {
  const std::vector<FaultCase> cases = {
      {"none", {}, kSquelchQuery, 5, 0},
      {"no reply", with([](Faults& f) { f.no_reply = true; }), kSquelchQuery, 0, 0, false},
      {"no reply, S-meter", with([](Faults& f) { f.no_reply = true; }), kSmeterQuery, 0, 0, false},
      {"no S-meter reply: squelch still answered",
       with([](Faults& f) { f.no_smeter_reply = true; }), kSquelchQuery, 5, 0},
      {"no S-meter reply", with([](Faults& f) { f.no_smeter_reply = true; }), kSmeterQuery, 0, 0,
       false},
      {"short reply 3", with([](Faults& f) { f.short_reply = 3; }), kSquelchQuery, 3, 0, false},
      {"short reply 4", with([](Faults& f) { f.short_reply = 4; }), kSquelchQuery, 4, 0, false},
      {"garbage before reply", with([](Faults& f) { f.garbage_before_reply = 2; }), kSquelchQuery,
       7, 0},
      {"garbage after command", with([](Faults& f) { f.garbage_after_command = 3; }), kSquelchQuery,
       5, 3},
      {"silent after 2 frames", with([](Faults& f) { f.silent_after = 2; }), kSquelchQuery, 0, 0,
       false},
      {"silent after 3 frames", with([](Faults& f) { f.silent_after = 3; }), kSquelchQuery, 5, 0},
      {"hang-up after 2 frames", with([](Faults& f) { f.hangup_after = 2; }), kSquelchQuery, 0, 0,
       false},
  };
  // The query is frame 3. A limit of 2 frames therefore silences it, while a limit of 3 still lets
  // it be answered.
  for (const auto& c : cases) {
    Transceiver radio(one_signal(145.5, 80, 100, 12.5), Settings{}, c.faults);
    radio.receive(kCatOn, 0);
    const auto tuning = radio.receive(tune_frame(0x14, 0x55, 0x00, 0x00), 1);
    EXPECT_EQ(tuning.size(), c.tuning_bytes) << c.name;
    const std::string reply = text_of(radio.receive(c.query, 2));
    EXPECT_EQ(reply.size(), c.reply_bytes) << c.name;
    if (c.reply_ends_true) {
      EXPECT_EQ(reply.substr(reply.size() - 5), std::string(5, '\x80')) << c.name;
    }
  }
}

TEST(Faults, ShortReplyIsTheStartOfTheReply) {
  Faults f;
  f.short_reply = 3;
  Transceiver radio(one_signal(145.5, 80, 100, 12.5), Settings{}, f);
  radio.receive(kCatOn, 0);
  radio.receive(tune_frame(0x14, 0x55, 0x00, 0x00), 1);
  EXPECT_EQ(text_of(radio.receive(kSquelchQuery, 2)), std::string(3, '\x80'));
}

TEST(Faults, LatencyDelaysEveryReply) {
  Faults f;
  f.latency = 0.6;
  Transceiver radio(Band{}, Settings{}, f);
  radio.receive(kCatOn, 0);
  const auto out = radio.receive(kSquelchQuery, 1);
  ASSERT_EQ(out.size(), 5u);
  // Ten byte times are 22.9 ms; with the usual 5 ms and the added 600 ms the last byte comes about
  // 627.9 ms after the write.
  EXPECT_NEAR(out.back().t - 1, 10 * kByteSeconds + 0.005 + 0.6, 1e-9);
}

TEST(Faults, GarbageAtRandomMomentsRepeatsWithTheSeed) {
  const auto run = [](std::uint32_t seed) {
    Settings s;
    s.seed = seed;
    Faults f;
    f.garbage_chance = 1;
    Transceiver radio(Band{}, s, f);
    std::vector<Emission> all;
    radio.receive(kCatOn, 0);
    for (int i = 0; i < 20; ++i) {
      const double t = 1 + i;
      // This command has no reply, so whatever comes back is garbage: one to four bytes, all
      // within 0.1 s of the write.
      const auto out = radio.receive(k8E, t);
      EXPECT_GE(out.size(), 1u);
      EXPECT_LE(out.size(), 4u);
      for (const Emission& e : out) {
        EXPECT_GT(e.t, t);
        EXPECT_LT(e.t, t + 0.1);
      }
      all.insert(all.end(), out.begin(), out.end());
    }
    std::string pattern;
    // Times go into the string with the bytes, so both the moments and the values must repeat with
    // the seed.
    for (const Emission& e : all) pattern += std::to_string(e.t) + ":" + hex_bytes({&e.byte, 1});
    return pattern;
  };
  EXPECT_EQ(run(5), run(5));
  EXPECT_NE(run(5), run(6));
}

TEST(Faults, HangUpStopsTheLine) {
  Faults f;
  f.hangup_after = 2;
  Transceiver radio(Band{}, Settings{}, f);
  radio.receive(kCatOn, 0);
  EXPECT_FALSE(radio.hung_up());
  // The second frame is the last one handled: its reply still goes out.
  EXPECT_EQ(radio.receive(kSquelchQuery, 1).size(), 5u);
  EXPECT_TRUE(radio.hung_up());
  EXPECT_TRUE(radio.receive(kSquelchQuery, 2).empty());
  // A frame sent after the hang-up is not even counted.
  EXPECT_EQ(radio.frames(), 2);
}

TEST(Faults, KnobsMayChangeBetweenCalls) {
  Transceiver radio(Band{});
  radio.receive(kCatOn, 0);
  EXPECT_EQ(radio.receive(kSquelchQuery, 1).size(), 5u);
  // The knobs are read anew at each call, so a fault can be switched on and off in the middle of a
  // run.
  radio.faults.no_reply = true;
  EXPECT_TRUE(radio.receive(kSquelchQuery, 2).empty());
  radio.faults.no_reply = false;
  EXPECT_EQ(radio.receive(kSquelchQuery, 3).size(), 5u);
}

TEST(FrameLog, NamesEachFrameWithItsTimeAndBytes) {
  // With no bandwidth the squelch opens only on the exact frequency, which 05 00 55 25 reaches to
  // the last 10 Hz digit.
  Transceiver radio(one_signal(50.05525, 24, 100, 0));
  radio.receive(kCatOn, 0);
  radio.receive(tune_frame(0x05, 0x00, 0x55, 0x25), 1);
  radio.receive(kSquelchQuery, 2);
  radio.receive(kSmeterQuery, 3);
  const auto& log = radio.log();
  // CAT on, the tuning, and then each query followed by its reply.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[1].text, "set-frequency 50.055250 MHz");
  EXPECT_EQ(log[1].bytes, tune_frame(0x05, 0x00, 0x55, 0x25));
  EXPECT_NEAR(log[1].t, 1 + 5 * kByteSeconds, 1e-9);  // when its last byte arrived
  EXPECT_EQ(log[3].text, "reply squelch open");
  EXPECT_EQ(log[5].text, "reply smeter 32 (reads 24%)");
  const std::string file = radio.log_file_text();
  // The frame's last byte arrives 5 * 11 / 4800 s = 11.458 ms after the write at 1 s.
  EXPECT_NE(file.find("    1.011458  set-frequency 50.055250 MHz"), std::string::npos) << file;
  EXPECT_NE(file.find("  05 00 55 25 01\n"), std::string::npos) << file;
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 6);
}

TEST(FrameLog, SinkSeesEntriesEvenWhenNoneAreKept) {
  Settings s;
  s.keep_log = false;
  Transceiver radio(Band{}, s);
  std::vector<std::string> seen;
  radio.on_log = [&seen](const LogEntry& e) { seen.push_back(e.text); };
  // Two frames in one write still reach the sink as two entries, in order.
  radio.receive(kCatOn + k8E, 0);
  EXPECT_TRUE(radio.log().empty());
  EXPECT_EQ(seen, (std::vector<std::string>{"cat-on", "command-8e"}));
}

}  // namespace
}  // namespace korvel::sim
