// Names for the cases of parameterised tests, so that a failing case reads as
// "CommandLines/PortSwitchTest.Opens.../TEST_DAT_2" and not as a dump of its bytes.
// A test name may hold only letters, digits and underscores.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace korvel::testing {

/// The letters and digits of `text`, each run of other characters between them as
/// one underscore ("- error in scan.log   57" gives "error_in_scan_log_57");
/// "empty" when nothing is left.
inline std::string case_name(std::string_view text) {
  std::string name;
  bool gap = false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  return name.empty() ? "empty" : name;
}

/// A name generator for INSTANTIATE_TEST_SUITE_P: the case's `name` field.
struct NameField {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.name);
  }
};

}  // namespace korvel::testing
