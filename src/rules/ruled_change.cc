// SPDX-License-Identifier: MIT
#include "rules/ruled_change.h"

#include <algorithm>

#include "records/hunks.h"
#include "rules/layout_lines.h"

namespace pagewatch::rules {
namespace {

using records::Hunk;
using records::Lines;

// One text as the rules leave it: its lines, their indexes in the page and
// the keys they are compared by.
struct Side {
  // Lines, indexes and keys run in parallel: entry i of each belongs to the same kept line, which
  // lets hunksOf swap keys for page lines.
  Lines lines;
  std::vector<size_t> indexes;
  // Where the range began in the page, still known when the rules leave no line to take an index
  // from.
  size_t origin = 0;
  std::vector<std::string> squeezed;  // the keys' bytes under ignore-space
  Lines keys;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line without blanks at its ends and each inner run of them one space.
std::string squeezed(std::string_view body) {
  std::string key;
  bool gap = false;
  for (const char c : body) {
    if (isSpace(c)) {
      // Blanks before the first other byte open no gap, and a gap is written only ahead of a later
      // byte, so "  a  b \r" becomes "a b".
      gap = !key.empty();
      continue;
    }
    if (gap) key += ' ';
    key += c;
    gap = false;
  }
  return key;
}

bool ignored(const PageRules& rules, std::string_view line) {
  // With the indentation gone, a ^ in an expression stands for the first byte of the line's text.
  const std::string_view text = withoutIndentation(bodyOf(line));
  return std::any_of(rules.ignore.begin(), rules.ignore.end(), [&](const Pattern& p) { return p.matches(text); });
}

Side sideOf(const Lines& all, LineRange range, const PageRules& rules) {
  Side side;
  side.origin = range.first;
  // The second bound is needed because ruledChange gives a whole text as 0 to size, one past its
  // last line.
  for (size_t i = range.first; i <= range.last && i < all.size(); ++i) {
    if (ignored(rules, all[i])) continue;
    if (rules.ignoreSpace) {
      std::string key = squeezed(bodyOf(all[i]));
      // Skipped before anything is pushed, or the parallel lists would fall out of step.
      if (key.empty()) continue;
      side.squeezed.push_back(std::move(key));
    }
    side.lines.push_back(all[i]);
    side.indexes.push_back(i);
  }
  if (!rules.ignoreSpace) side.keys = side.lines;
  // The keys point into squeezed, so they are made once it has stopped growing: a reallocation
  // would move short strings, bytes and all.
  for (const std::string& key : side.squeezed) side.keys.emplace_back(key);
  return side;
}

// The hunks of the keys, holding the lines of the pages.
std::vector<Hunk> hunksOf(const Side& before, const Side& now) {
  std::vector<Hunk> hunks = records::diffLines(now.keys, before.keys);
  for (Hunk& h : hunks) {
    const auto lines = [](const Side& side, size_t start, size_t count) {
      const auto from = side.lines.begin() + static_cast<std::ptrdiff_t>(start);
      return Lines(from, from + static_cast<std::ptrdiff_t>(count));
    };
    // The hunk still holds keys here; their count is read before the page's lines replace them.
    h.nowLines = lines(now, h.nowStart, h.nowLines.size());
    h.beforeLines = lines(before, h.beforeStart, h.beforeLines.size());
  }
  return hunks;
}

// only-added: the lines that only the page before had leave the hunks and
// the text before, so that the diff's ranges still count lines shown.
void dropRemoved(std::vector<Hunk>& hunks, Side& before) {
  // Flags use positions in the text as it was, so they are set before a hunk's start is shifted.
  std::vector<bool> removed(before.lines.size());
  size_t dropped = 0;
  for (Hunk& h : hunks) {
    std::fill_n(removed.begin() + static_cast<std::ptrdiff_t>(h.beforeStart), h.beforeLines.size(), true);
    // Moves back by what earlier hunks dropped, not its own lines: with a, b, c, d before and a,
    // c, d, E now, b goes and E's start falls from 4 to 3.
    h.beforeStart -= dropped;
    dropped += h.beforeLines.size();
    h.beforeLines.clear();
  }
  std::erase_if(hunks, [](const Hunk& h) { return h.nowLines.empty(); });
  // The keys are not carried over, since the comparison is already done.
  Side kept;
  kept.origin = before.origin;
  for (size_t i = 0; i < before.lines.size(); ++i) {
    if (removed[i]) continue;
    kept.lines.push_back(before.lines[i]);
    kept.indexes.push_back(before.indexes[i]);
  }
  before = std::move(kept);
}

std::string withinWarning(std::string_view name, const Within& within, bool beforeFound, bool nowFound) {
  const std::string which = !beforeFound && !nowFound ? "before or now" : !beforeFound ? "before" : "now";
  return RuleError{within.line, "within \"" + within.pattern.ere() + "\" matches no line of " + std::string(name) +
                                    " " + which + ": the change is shown whole"}
      .message();
}

}  // namespace

std::optional<LineRange> elementOf(const Pattern& pattern, const Lines& lines) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (pattern.matches(withoutIndentation(bodyOf(lines[i])))) return LineRange{i, elementEnd(lines, i)};
  return std::nullopt;
}

RuledChange ruledChange(std::string_view name, std::string_view before, std::string_view now, const PageRules& rules,
                        size_t maxLines, size_t maxLineBytes) {
  RuledChange change;
  const Lines beforeAll = records::splitLines(before), nowAll = records::splitLines(now);
  LineRange beforeRange{0, beforeAll.size()}, nowRange{0, nowAll.size()};
  if (rules.within) {
    const auto beforeElement = elementOf(rules.within->pattern, beforeAll);
    const auto nowElement = elementOf(rules.within->pattern, nowAll);
    // Both or neither: cutting one text alone would tell the rest of the other as changed.
    if (beforeElement && nowElement) beforeRange = *beforeElement, nowRange = *nowElement;
    else
      change.warnings.push_back(withinWarning(name, *rules.within, beforeElement.has_value(), nowElement.has_value()));
  }
  Side beforeSide = sideOf(beforeAll, beforeRange, rules);
  const Side nowSide = sideOf(nowAll, nowRange, rules);
  std::vector<Hunk> hunks = hunksOf(beforeSide, nowSide);
  if (rules.onlyAdded) dropRemoved(hunks, beforeSide);
  // Taken after dropRemoved, which replaces the indexes of the text before.
  const records::LineNumbers numbers{beforeSide.indexes, nowSide.indexes, beforeSide.origin, nowSide.origin};
  change.diff =
      records::unifiedDiff(name, hunks, nowSide.lines, numbers, records::DefaultContext, maxLines, maxLineBytes);
  change.nowIndexes = nowSide.indexes;
  return change;
}

}  // namespace pagewatch::rules
