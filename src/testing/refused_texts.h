// Texts a parser must refuse, each with the words its problem holds: a
// setting's problem is shown, so it never holds the password "secret".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvel::testing {

using RefusedText = std::pair<const char*, const char*>;  ///< the text, words of its problem

/// Each text fails `parse(text, problem)` with a problem that holds its words
/// and not "secret".
template <typename Parse>
void expect_refused_without_secret(Parse parse, const std::vector<RefusedText>& cases) {
  for (const auto& [text, says] : cases) {
    std::string problem;
    EXPECT_FALSE(parse(text, problem).has_value()) << text;
    EXPECT_NE(problem.find(says), std::string::npos) << text << ": " << problem;
    EXPECT_EQ(problem.find("secret"), std::string::npos) << problem;
  }
}

}  // namespace korvel::testing
