// SPDX-License-Identifier: MIT
#include "check/rules_check.h"

#include <algorithm>
#include <set>
#include <string>
#include <variant>

#include "records/lines.h"
#include "rules/rule_file.h"
#include "rules/ruled_change.h"
#include "workdir/mapped_file.h"
#include "workdir/paths.h"

namespace pagewatch::check {
namespace {

Finding onRulesLine(size_t line, std::string what) {
  return {std::string(workdir::RulesName), static_cast<int>(line), Severity::Error, std::move(what)};
}

// A page line's name is the rest of its line, blanks at the end included,
// which an editor does not show: the likeliest reason for a name not found.
void checkPageNames(const rules::RuleFile& file, const std::set<std::string>& names, std::vector<Finding>& out) {
  for (const rules::PageLine& page : file.pageLines()) {
    // Names match byte for byte, so "news" and "news  " are two names.
    if (names.count(page.name)) continue;
    std::string what = "page \"" + page.name + "\" names no entry of " + std::string(workdir::WatchListName);
    // Cuts the blanks at the end before a second look: for "news  " the last other character is at
    // 3, so the first 4 bytes are kept. In a name of blanks alone the search gives npos, and npos
    // + 1 wraps to 0, which leaves the empty name.
    if (names.count(page.name.substr(0, page.name.find_last_not_of(" \t") + 1)))
      what += ": the blanks at its end are part of the name";
    out.push_back(onRulesLine(page.line, std::move(what)));
  }
}

void checkWithin(const std::string& name, const rules::Within& within, std::vector<Finding>& out) {
  const std::string path = workdir::snapshotPath(name);
  const workdir::MappedFile snapshot(path, true);
  // An empty snapshot has no line to match, so without this return an outage would be blamed on
  // the rule.
  if (snapshot.error() || snapshot.bytes().empty()) return;
  if (rules::elementOf(within.pattern, records::splitLines(snapshot.bytes()))) return;
  out.push_back(onRulesLine(within.line, "within \"" + within.pattern.ere() + "\" matches no line of " +
                                             path.substr(2) + ": its changes are shown whole"));
}

}  // namespace

// Gathers the parser's errors, then unknown page names, then within rules that match nothing, and
// sorts them by line at the end.
std::vector<Finding> checkRules(const std::vector<WatchEntry>* entries) {
  auto read = rules::readRules();
  if (const auto* failure = std::get_if<std::string>(&read)) {
    // readRules names the file before its reason, as a finding does.
    const std::string prefix = std::string(workdir::RulesName) + ": ";
    // formatFinding puts the path in front again, so a prefix left here would show the file's name
    // twice.
    const std::string reason = failure->starts_with(prefix) ? failure->substr(prefix.size()) : *failure;
    return {{std::string(workdir::RulesName), 0, Severity::Error, "cannot be read: " + reason}};
  }
  const rules::RuleFile& file = std::get<rules::RuleFile>(read);
  std::vector<Finding> out;
  for (const rules::RuleError& error : file.errors()) out.push_back(onRulesLine(error.line, error.what));
  // With no entries to compare with, the parser's errors are still reported.
  if (entries) {
    // As a set, it has a name listed twice tried once, so its within finding is not doubled.
    std::set<std::string> names;
    for (const WatchEntry& entry : *entries) names.insert(entry.name);
    checkPageNames(file, names, out);
    for (const std::string& name : names)
      if (const auto within = file.rulesFor(name).within; within && !storesNothing(name))
        checkWithin(name, *within, out);
  }
  // Findings were added by kind, not by line. Being stable, the sort keeps those of one line in
  // the order they were added, which for several pages under one within rule is the order of their
  // names.
  std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return out;
}

}  // namespace pagewatch::check
