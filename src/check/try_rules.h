// SPDX-License-Identifier: MIT
// pagewatch-check --try NAME under the rules file: the change that a run
// would tell now, from the entry's stored snapshot to the page tried, and
// what each of the page's rules took out of it.
#pragma once

#include <string>
#include <string_view>

namespace pagewatch::check {

// Each part empty when there is nothing to say. heading and notes are
// message lines, without the program's name; diff is the unified diff of
// what the rules leave, whole.
struct RulesTried {
  // A rules file that cannot be read or has mistakes; for a page with line
  // rules and a stored snapshot, what the diff is of ("NAME: the change
  // from results/NAME under the rules:"), or that nothing is left.
  std::string heading;
  std::string diff;
  // Of each line rule of the page, in the order they act, the changed lines
  // it took out beyond the rules before it; a within that matches nothing
  // as the warning a run gives.
  std::string notes;
};

// Without a rules file, or for a page without line rules (or without a
// snapshot that can be read), nothing but a rules file's trouble.
RulesTried tryRules(const std::string& name, std::string_view now);

}  // namespace pagewatch::check
