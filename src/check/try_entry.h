// SPDX-License-Identifier: MIT
// pagewatch-check --try NAME: the snapshot that a run would store for the
// entry, made by running its command and normalising the page as a run
// does, without touching results/ or diff/.
#pragma once

#include <string>
#include <variant>

#include "check/try_rules.h"

namespace pagewatch::check {

struct TryOutcome {
  std::string snapshot;  // the bytes a run would store
  std::string summary;   // "NAME: SIZE bytes, ..." and a line feed
  RulesTried rules;      // what the rules file makes of it, after the summary
};

// The outcome, or why there is none: "no entry named NAME in curlfile.txt",
// "cannot read curlfile.txt: REASON" (a FIFO there is not read).
std::variant<TryOutcome, std::string> tryEntry(const std::string& name);

}  // namespace pagewatch::check
