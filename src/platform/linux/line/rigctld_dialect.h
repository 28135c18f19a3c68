// Hamlib's rigctld, spoken in the + form of its protocol, whose every answer
// ends with an RPRT line. On opening it is asked which radio it drives
// (+\dump_state): an FT-736R's raw S-meter byte then passes as it is.
//
//   frame              command
//   set frequency      +F <Hz>
//   mode               +M FM 0, +M FMN 0, +M USB 0, +M LSB 0
//   squelch query      +\get_dcd (open when DCD is 1)
//   S-meter query      +l RAWSTR (an FT-736R), else +l STRENGTH (dB to S9, S0 -54 .. S9+60)
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/line/dialect.h"

namespace korvel {

/// Hamlib's model number of the FT-736R.
inline constexpr int kHamlibFt736r = 1010;

/// Lines an answer of ours has before its RPRT, with room to spare ("get_dcd:", "DCD: 1"):
/// more is a server talking to itself.
inline constexpr std::size_t kMostRigctldAnswerLines = 8;

class RigctldDialect : public TableDialect<RigctldDialect> {
 public:
  /// ft736r: the radio behind rigctld is known to be an FT-736R (else the opening says).
  explicit RigctldDialect(bool ft736r = false) : ft736r_(ft736r) {}

  std::string_view name() const override { return "rigctld"; }
  std::string_view opening() const override { return "+\\dump_state\n"; }
  std::string_view opening_name() const override { return "\\dump_state"; }
  OpeningAnswer read_opening(std::string_view text) override;
  std::optional<ServerAnswer> read_line(std::string_view line) override;
  void forget_partial_answer() override { block_.clear(); }

  bool ft736r() const { return ft736r_; }
  /// Lines of an answer held before its RPRT.
  std::size_t held_lines() const { return block_.size(); }
  static std::span<const CommandRow<RigctldDialect>> commands();

 private:
  bool ft736r_;
  std::vector<std::string> block_;  ///< lines of an answer before its RPRT
};

/// The model number in rigctld's answer to +\dump_state (1010 for an FT-736R).
std::optional<int> rigctld_model(std::string_view dump_state_answer);

}  // namespace korvel
