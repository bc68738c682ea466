// SPDX-License-Identifier: MIT
// The files of one page: its changes newest first, split into parts of at
// most recordsPerPart changes counted from the oldest, so a part, once
// full, keeps its changes and a permalink (PART_FILE#rORDINAL, by the
// record's place in its log, "r" in pagewatch's, "c" in the companions')
// stays where it points. Each change has links
// to the next and the previous one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_model.h"

namespace pagewatch::history {

// Where a page's changes go, j counting its changes from the oldest; its
// logs' paths as the site names them.
class PagePlan {
 public:
  PagePlan(std::string_view name, std::string_view logPath, std::string_view companionLogPath,
           std::vector<RecordPlace> places, size_t recordsPerPart);

  std::string_view name() const { return name_; }
  std::string_view logPath() const { return logPath_; }
  std::string_view companionLogPath() const { return companionLogPath_; }
  size_t changes() const { return places_.size(); }
  size_t parts() const;  // at least 1, even without a change
  size_t partOf(size_t j) const { return j / perPart_ + 1; }
  std::string fileOf(size_t part) const;
  std::string newestFile() const { return fileOf(parts()); }
  std::string anchorOf(size_t j) const;   // "r" or "c" (the companions' log) + ordinal
  std::string linkOf(size_t j) const;     // fileOf(partOf(j)) + "#" + anchorOf(j)
  std::string logPathOf(size_t j) const;  // of the log that holds change j's record

 private:
  std::string name_, logPath_, companionLogPath_, stem_;
  std::vector<RecordPlace> places_;
  size_t perPart_;
};

// Appends the article of change j, with its unified diff (which has
// context when withContext) folded when it is long. Noise under the rules
// is greyed (the article's class "noise", styled by NoiseStyle) and folded
// whole, its diff the whole change's.
inline constexpr std::string_view NoiseLabel = "noise under the rules";
inline constexpr std::string_view NoiseStyle = "article.noise{color:var(--h)}article.noise .diff{opacity:.55}\n";
void appendArticle(std::string& out, const PagePlan& plan, size_t j, const Change& change, std::string_view unified,
                   bool withContext);

// A line for each warning of the change's rules.
void appendWarnings(std::string& out, const Change& change);

// The links of change j to the next and the previous change.
void appendSteps(std::string& out, const PagePlan& plan, size_t j);
std::string stepsOf(const PagePlan& plan, size_t j);

// Whether a change adds a whole page to an empty one: a page back after
// being empty since its first record, whose lines are never shown (they
// are the whole page) but named by a note.
bool addsWholePage(const Change& change, std::string_view unified, bool withContext);
inline constexpr std::string_view BackFromEmptyLabel = "back, was empty";

// A short paragraph for a change that shows no diff: an Emptied, BackSame
// or Binary one, or one that addsWholePage.
std::string changeNote(std::string_view logPath, const Change& change);

// What marks a change whose record is in the companions' log.
inline constexpr std::string_view CompanionNote = "not in pagewatch's log";

// "changed", "back, changed", "back, as before", "came back empty",
// "changed, not shown by diff".
std::string_view kindLabel(ChangeKind kind);

// The document of part (1 the oldest), around its articles, newest first;
// its stylesheet styles noise when one of them is.
std::string partDocument(const PagePlan& plan, size_t part, std::string_view articles, bool holdsNoise = false);

}  // namespace pagewatch::history
