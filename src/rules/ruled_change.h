// SPDX-License-Identifier: MIT
// A change under a page's rules: what is left of it to tell once the rules
// have taken out what the operator counts as noise, as a unified diff of
// the pages (records/unified_diff.h) with the line numbers of the real
// pages; and the summing up of changed script and style lines for the text
// mail (show-code).
//
// A caller whose page has no line rules (PageRules::hasLineRules() false)
// shows the change on its own path, exactly as without a rules file;
// ruledChange is for pages that have some.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/lines.h"
#include "records/unified_diff.h"
#include "rules/rule_file.h"

namespace pagewatch::rules {

// Lines first to last of a text, both included, indexes from 0.
struct LineRange {
  size_t first = 0;
  size_t last = 0;
};

// The element of a within rule in a snapshot's lines: from the first line
// that matches the pattern (without its leading spaces and its "\n") to its
// end tag's line, the first later line with the same indentation that
// starts with "</". The lines between are deeper or continue a line broken
// after "{", "}" or ";" (a line that follows one ending in such a byte),
// whatever their indentation. An element without an end tag (the first
// later line that is neither is not its end tag) is its one line, with the
// lines that continue it. nullopt when no line matches.
std::optional<LineRange> elementOf(const Pattern& pattern, const records::Lines& lines);

struct RuledChange {
  // The lines left, as unifiedDiff gives them: three lines of context from
  // the texts the rules left, cut at maxLines and each line at
  // maxLineBytes. A hunk's ranges give the number, in the page, of its
  // first line and count the lines it shows: lines between that the rules
  // took out count for nothing. Its added and removed counts are those of
  // the lines left.
  records::UnifiedDiff diff;
  // The index in the page now of each line of the text now that the rules
  // left, ascending: what summedUpCode needs to place the diff's lines.
  std::vector<size_t> nowIndexes;
  // One a line, without the program's name: "pagewatch.rules:LINE: ...".
  std::vector<std::string> warnings;

  // Noise: nothing is left of the change to tell.
  bool noise() const { return diff.added == 0 && diff.removed == 0; }
};

// The change from the page before to the page now (whole texts) under
// rules, in this order:
//   within       each text cut to its element; when either text has none,
//                both are taken whole and a warning says which matched
//                nothing (a broken selector never hides a page);
//   ignore       lines that match an expression (without their leading
//                spaces and "\n") are taken out of both texts;
//   ignore-space lines compared with blanks (spaces, tabs, CRs) at their
//                ends removed and each inner run of them made one space;
//                lines left empty are taken out of both texts; without it
//                lines are compared as they are;
//   compared     by records::diffLines on those keys, showing the lines of
//                the pages;
//   only-added   the lines only the page before had are dropped.
RuledChange ruledChange(std::string_view name, std::string_view before, std::string_view now, const PageRules& rules,
                        size_t maxLines, size_t maxLineBytes = records::MaxLineBytes);

// The text of a unified diff with each run of changed lines that stands
// inside a script or style element of the page now given as one note line,
// "\ 42 changed lines of script" (or style), in place of lines a person
// cannot read; notes on those lines go with them. A removed line stands
// inside when the page now has the element's content on either side of
// where it stood. For a diff of the whole pages (records' unifiedDiff), the
// hunks' ranges place its lines; for a ruled change, pass its nowIndexes.
// The ranges stay as they were, counting the lines summed up.
// The text mail does this unless the page's rules say show-code.
std::string summedUpCode(std::string_view diffText, std::string_view now,
                         const std::vector<size_t>* nowIndexes = nullptr);

}  // namespace pagewatch::rules
