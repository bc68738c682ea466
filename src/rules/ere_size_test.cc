// SPDX-License-Identifier: MIT
#include "rules/ere_size.h"

#include <gtest/gtest.h>

#include "rules/rule_file.h"

namespace pagewatch::rules {
namespace {

TEST(EreSize, RefusesWhatWouldTakeRegcompGigabytes) {
  const std::string repeated = "it repeats a repetition, which POSIX leaves undefined";
  const std::string large = "its repetitions would make over 100000 copies of its parts";
  const std::pair<std::string, std::string> cases[] = {
      {"nonce=\"[^\"]*\"", ""},
      {"^Updated .* at [0-9:]+ [ap]m$", ""},
      {"[0-9]{1,3}(\\.[0-9]{1,3}){3}", ""},
      {"[]+*]+x", ""},       // the first "]" and the "+*" are members
      {"[[:digit:]]+", ""},  // a class, then one repetition
      {"a\\++", ""},         // an escaped "+", then one repetition
      {"(a{99}){99}", ""},
      {"a{,5}", ""},  // no interval: regcomp takes it or says why
      {"<div i++++++++++++++++++++++++lt", repeated},
      {"a+*", repeated},
      {"a{2}+", repeated},
      {"(ab)?{3}", repeated},
      {"((a{99}){99}){99}", large},
      {"a{32767}b{32767}c{32767}z{32767}", large},
      {"(((x{50}){50}){50})", large},
  };
  for (const auto& [ere, why] : cases) EXPECT_EQ(tooCostly(ere).value_or(""), why) << ere;
}

TEST(EreSize, ARefusedExpressionIsAMistakeOfItsLine) {
  const auto compiled = Pattern::compile("a++++++++++++++++++++++++++++++");
  ASSERT_TRUE(std::holds_alternative<std::string>(compiled));
  EXPECT_EQ(std::get<std::string>(compiled), "it repeats a repetition, which POSIX leaves undefined");
}

}  // namespace
}  // namespace pagewatch::rules
