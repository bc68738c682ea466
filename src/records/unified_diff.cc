// SPDX-License-Identifier: MIT
#include "records/unified_diff.h"

#include <algorithm>

namespace pagewatch::records {
namespace {

// Collects the diff's lines up to the limit and counts the rest.
class Writer {
 public:
  Writer(UnifiedDiff& diff, size_t maxLines) : diff_(diff), maxLines_(maxLines) {}

  // A text without its "\n" gets one, and the marker line that follows counts as a line of its own
  // towards the limit.
  void line(std::string_view mark, std::string_view text) {
    const bool unended = !text.ends_with('\n');
    put(mark, text, unended ? "\n" : "");
    if (unended) put("\\ No newline at end of file\n", "", "");
  }

 private:
  void put(std::string_view a, std::string_view b, std::string_view c) {
    ++diff_.lines;
    if (maxLines_ != 0 && diff_.lines > maxLines_) {
      ++diff_.leftOut;
      return;
    }
    diff_.text.append(a).append(b).append(c);
  }

  UnifiedDiff& diff_;
  size_t maxLines_;
};

// "-a,b": a range's first line and count, with unified diff's rules.
std::string range(size_t start, size_t count) {
  // start counts from 0 and the output from 1, except that an empty range names the line before
  // it: start 4 gives "4,0" for no lines, "5" for one and "5,3" for three.
  if (count == 0) return std::to_string(start) + ",0";
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(start + 1) + "," + std::to_string(count);
}

size_t nowEnd(const Hunk& h) { return h.nowStart + h.nowLines.size(); }

// Hunks first..last (inclusive) as one unified hunk, with context lines of
// now on either side (none without now).
template <typename Now>
void writeGroup(Writer& out, UnifiedDiff& diff, const std::vector<Hunk>& hunks, size_t first, size_t last, Now* now,
                size_t context) {
  const Hunk &head = hunks[first], &tail = hunks[last];
  // The inner min keeps the unsigned subtraction from wrapping near the top: nowStart 1 with
  // context 3 gives 0.
  const size_t from = now ? head.nowStart - std::min(context, head.nowStart) : head.nowStart;
  const size_t to = now ? std::min(now->size(), nowEnd(tail) + context) : nowEnd(tail);
  // Starts as the count of now's lines, then swaps each hunk's now lines for its before lines: 7
  // lines with one hunk of 2 before and 1 now give 8. Adding first keeps the unsigned sum from
  // dipping below zero.
  size_t beforeCount = to - from;
  for (size_t i = first; i <= last; ++i)
    beforeCount = beforeCount + hunks[i].beforeLines.size() - hunks[i].nowLines.size();
  // Context above the first hunk is the same in both snapshots, so both starts move up by the same
  // number of lines.
  const size_t beforeFrom = head.beforeStart - (head.nowStart - from);
  out.line("", "@@ -" + range(beforeFrom, beforeCount) + " +" + range(from, to - from) + " @@\n");
  size_t at = from;
  for (size_t i = first; i <= last; ++i) {
    for (; now && at < hunks[i].nowStart; ++at) out.line(" ", (*now)[at]);
    for (std::string_view line : hunks[i].beforeLines) out.line("-", line);
    for (std::string_view line : hunks[i].nowLines) out.line("+", line);
    // Totals cover the whole diff, including lines the limit leaves out of the text.
    diff.removed += hunks[i].beforeLines.size();
    diff.added += hunks[i].nowLines.size();
    // Steps over the hunk's now lines, already written as "+" from the hunk itself, so they don't
    // come again as context.
    at = nowEnd(hunks[i]);
  }
  for (; now && at < to; ++at) out.line(" ", (*now)[at]);
}

template <typename Now>
UnifiedDiff unifiedDiffOf(std::string_view name, const std::vector<Hunk>& hunks, Now* now, size_t context,
                          size_t maxLines) {
  UnifiedDiff diff;
  if (hunks.empty()) return diff;
  Writer out(diff, maxLines);
  out.line("--- ", std::string(name) + " before\n");
  out.line("+++ ", std::string(name) + " now\n");
  for (size_t first = 0; first < hunks.size();) {
    // With context 3, a gap of 6 unchanged lines joins two hunks and a gap of 7 splits them. Hunks
    // must be in ascending order without overlap, or the unsigned gap wraps. Without now they stay
    // apart, as the lines between them can't be written.
    size_t last = first;
    // Hunks whose context would touch or overlap are one.
    while (now && last + 1 < hunks.size() && hunks[last + 1].nowStart - nowEnd(hunks[last]) <= 2 * context) ++last;
    writeGroup(out, diff, hunks, first, last, now, context);
    first = last + 1;
  }
  return diff;
}

}  // namespace

UnifiedDiff unifiedDiff(std::string_view name, const std::vector<Hunk>& hunks, const Lines* now, size_t context,
                        size_t maxLines) {
  return unifiedDiffOf(name, hunks, now, context, maxLines);
}

UnifiedDiff unifiedDiff(std::string_view name, const std::vector<Hunk>& hunks, LineCursor& now, size_t context,
                        size_t maxLines) {
  return unifiedDiffOf(name, hunks, &now, context, maxLines);
}

}  // namespace pagewatch::records
