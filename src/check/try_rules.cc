// SPDX-License-Identifier: MIT
#include "check/try_rules.h"

#include <variant>
#include <vector>

#include "cli/words.h"
#include "rules/rule_file.h"
#include "rules/ruled_change.h"
#include "workdir/mapped_file.h"
#include "workdir/paths.h"

namespace pagewatch::check {
namespace {

using rules::PageRules;

// A line rule and the page's line rules up to and including it.
struct Step {
  std::string rule;
  PageRules rules;
  bool isWithin = false;
};

// The line rules in the order a change meets them: within, ignore,
// ignore-space, only-added.
std::vector<Step> stepsOf(const PageRules& all) {
  std::vector<Step> steps;
  PageRules upTo;
  if (all.within) {
    upTo.within = all.within;
    steps.push_back({"within \"" + all.within->pattern.ere() + "\"", upTo, true});
  }
  for (const rules::Pattern& p : all.ignore) {
    upTo.ignore.push_back(p);
    steps.push_back({"ignore \"" + p.ere() + "\"", upTo});
  }
  if (all.ignoreSpace) {
    upTo.ignoreSpace = true;
    steps.push_back({"ignore-space", upTo});
  }
  if (all.onlyAdded) {
    upTo.onlyAdded = true;
    steps.push_back({"only-added", upTo});
  }
  return steps;
}

size_t changedLines(const rules::RuledChange& change) { return change.diff.added + change.diff.removed; }

std::string tookOut(size_t lines) {
  return lines == 0 ? "took out none" : "took out " + counted(lines, "changed line", "changed lines");
}

// The change under the page's line rules, and of each step what it took out
// of the change that the steps before it left.
RulesTried ruled(const std::string& name, std::string_view before, std::string_view now, const PageRules& all) {
  RulesTried tried;
  size_t left = changedLines(rules::ruledChange(name, before, now, PageRules{}, 0));
  const size_t whole = left;
  rules::RuledChange change;
  for (const Step& step : stepsOf(all)) {
    change = rules::ruledChange(name, before, now, step.rules, 0);
    // A rule may leave more changed lines than the rules before it (an
    // element compared alone, a diff past its bound): it took none out.
    const size_t taken = left > changedLines(change) ? left - changedLines(change) : 0;
    left = changedLines(change);
    if (step.isWithin && !change.warnings.empty())
      for (const std::string& warning : change.warnings) tried.notes += warning + "\n";
    else tried.notes += name + ": " + step.rule + " " + tookOut(taken) + "\n";
  }
  const std::string stored = workdir::snapshotPath(name).substr(2);
  if (whole == 0) tried.heading = name + ": no change from " + stored + "\n";
  else if (change.noise())
    tried.heading = name + ": under the rules, nothing is left of the change from " + stored + ": noise\n";
  else {
    tried.heading = name + ": the change from " + stored + " under the rules:\n";
    tried.diff = change.diff.text;
  }
  return tried;
}

}  // namespace

RulesTried tryRules(const std::string& name, std::string_view now) {
  auto read = rules::readRules();
  if (const auto* failure = std::get_if<std::string>(&read)) return {*failure + "\n", "", ""};
  const rules::RuleFile& file = std::get<rules::RuleFile>(read);
  // The companions leave a wrong line out; so does this.
  const std::string mistakes = file.errors().empty() ? ""
                                                     : std::string(workdir::RulesName) + ": " +
                                                           counted(file.errors().size(), "wrong line", "wrong lines") +
                                                           " left out: see pagewatch-check\n";
  const PageRules rules = file.rulesFor(name);
  const workdir::MappedFile stored(workdir::snapshotPath(name), true);
  if (!rules.hasLineRules() || stored.error()) return {mistakes, "", ""};
  RulesTried tried = ruled(name, stored.bytes(), now, rules);
  tried.heading.insert(0, mistakes);
  return tried;
}

}  // namespace pagewatch::check
