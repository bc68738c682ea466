// SPDX-License-Identifier: MIT
#include "rules/ere_size.h"

#include <gtest/gtest.h>

#include "rules/rule_file.h"

namespace pagewatch::rules {
namespace {

TEST(EreSize, RefusesWhatWouldTakeRegcompGigabytes) {
  const std::string repeated = "it repeats a repetition, which POSIX leaves undefined";
  const std::string large = "its repetitions would make over 100000 copies of its parts";
  const std::string choices = "its alternatives, optional parts, groups and anchors would make over 1024 copies";
  const std::pair<std::string, std::string> cases[] = {
      {"nonce=\"[^\"]*\"", ""},
      {"^Updated .* at [0-9:]+ [ap]m$", ""},
      {"[0-9]{1,3}(\\.[0-9]{1,3}){3}", ""},
      {"[]+*]+x", ""},       // the first "]" and the "+*" are members
      {"[[:digit:]]+", ""},  // a class, then one repetition
      {"a\\++", ""},         // an escaped "+", then one repetition
      {"(a{99}){99}", ""},
      {"a{,5}", ""},  // read as "a{0,5}"
      {"<div i++++++++++++++++++++++++lt", repeated},
      {"a+*", repeated},
      {"a{2}+", repeated},
      {"(ab)?{3}", repeated},
      {"((a{99}){99}){99}", large},
      {"a{32767}b{32767}c{32767}z{32767}", large},
      {"(((x{50}){50}){50})", large},
      {"a{32767}", ""},       // copies, but no choices
      {"[0-9]{0,1000}", ""},  // 1000 optional copies
      {"(a|b|c)+(, (a|b|c)+)*", ""},
      {" {1,19111}", choices},  // one closure of 19111 optional copies: gigabytes
      {" {,19111}", choices},
      {"a{1\\,5000}", choices},  // regcomp reads "\," in an interval as ","
      {"a{1,5\\0\\0\\0}", choices},
      {"a){1,5000}", choices},  // a ")" that closes no group is a character
      {"(a?){1000}", choices},  // a group and an optional part in each copy
      {"((^|$){20}){20}", choices},
      {"(\\<x){1000}", choices},  // a word anchor is a choice
  };
  for (const auto& [ere, why] : cases) {
    const auto cost = ereCost(ere);
    EXPECT_EQ(std::holds_alternative<std::string>(cost) ? std::get<std::string>(cost) : "", why) << ere;
  }
}

TEST(EreSize, AThousandAlternativesOrOptionalPartsAreTaken) {
  std::string alternatives = "(";
  std::string optional;
  for (int i = 0; i < 1000; ++i) {
    alternatives += "ab|";
    optional += "a?";
  }
  EXPECT_TRUE(std::holds_alternative<EreCost>(ereCost(alternatives + "c)")));
  EXPECT_TRUE(std::holds_alternative<EreCost>(ereCost(optional)));
  EXPECT_TRUE(std::holds_alternative<std::string>(ereCost("(" + optional + "|" + optional + ")*")));
}

TEST(EreSize, ARefusedExpressionIsAMistakeOfItsLine) {
  const auto compiled = Pattern::compile("a++++++++++++++++++++++++++++++");
  ASSERT_TRUE(std::holds_alternative<std::string>(compiled));
  EXPECT_EQ(std::get<std::string>(compiled), "it repeats a repetition, which POSIX leaves undefined");
}

}  // namespace
}  // namespace pagewatch::rules
