// SPDX-License-Identifier: MIT
#include "records/unified_diff.h"

#include <algorithm>

#include "cli/words.h"

namespace pagewatch::records {
namespace {

// How much of text fits in limit bytes (0: no limit) without splitting a
// UTF-8 character: a cut that would land on a continuation byte moves back
// to the start of its character, at most three bytes.
size_t fitting(std::string_view text, size_t limit) {
  if (limit == 0 || text.size() <= limit) return text.size();
  size_t cut = limit;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
  return cut;
}

// Collects the diff's lines up to the limits and counts the rest.
class Writer {
 public:
  Writer(UnifiedDiff& diff, size_t maxLines, size_t maxLineBytes)
      : diff_(diff), maxLines_(maxLines), maxLineBytes_(maxLineBytes) {}

  // mark and text as a line, marked when text has no "\n".
  void line(std::string_view mark, std::string_view text) {
    const bool unended = !text.ends_with('\n');
    cutLine(mark, unended ? text : text.substr(0, text.size() - 1));
    if (unended) unendedMark();
  }

  // The line that says the line before has no "\n".
  void unendedMark() {
    if (!put(NoNewlineLine, "", "")) ++diff_.unendedLeftOut;
  }

  // mark and text, which holds no "\n", as one line cut at the limit.
  void cutLine(std::string_view mark, std::string_view text) {
    const size_t kept = fitting(text, maxLineBytes_);
    if (!put(mark, text.substr(0, kept), "\n") || kept == text.size()) return;
    const size_t cut = text.size() - kept;
    diff_.bytesLeftOut += cut;
    put("\\ " + counted(cut, "more byte", "more bytes") + " of this line left out\n", "", "");
  }

 private:
  // Whether the line went into the text.
  bool put(std::string_view a, std::string_view b, std::string_view c) {
    ++diff_.lines;
    if (maxLines_ != 0 && diff_.lines > maxLines_) {
      ++diff_.leftOut;
      return false;
    }
    diff_.text.append(a).append(b).append(c);
    return true;
  }

  UnifiedDiff& diff_;
  size_t maxLines_, maxLineBytes_;
};

// "-a,b": a range's first line and count, with unified diff's rules; its
// start mapped into its page when indexes are given.
std::string range(size_t start, size_t count, const std::vector<size_t>* indexes = nullptr, size_t origin = 0) {
  if (indexes) start = count == 0 ? (start == 0 ? origin : (*indexes)[start - 1] + 1) : (*indexes)[start];
  if (count == 0) return std::to_string(start) + ",0";
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(start + 1) + "," + std::to_string(count);
}

size_t nowEnd(const Hunk& h) { return h.nowStart + h.nowLines.size(); }

// Hunks first..last (inclusive) as one unified hunk, with context lines of
// now on either side (none without now).
template <typename Now>
void writeGroup(Writer& out, UnifiedDiff& diff, const std::vector<Hunk>& hunks, size_t first, size_t last, Now* now,
                size_t context, const LineNumbers* numbers) {
  const Hunk &head = hunks[first], &tail = hunks[last];
  const size_t from = now ? head.nowStart - std::min(context, head.nowStart) : head.nowStart;
  const size_t to = now ? std::min(now->size(), nowEnd(tail) + context) : nowEnd(tail);
  size_t beforeCount = to - from;
  for (size_t i = first; i <= last; ++i)
    beforeCount = beforeCount + hunks[i].beforeLines.size() - hunks[i].nowLines.size();
  const size_t beforeFrom = head.beforeStart - (head.nowStart - from);
  const std::string beforeRange = numbers ? range(beforeFrom, beforeCount, &numbers->before, numbers->beforeOrigin)
                                          : range(beforeFrom, beforeCount);
  const std::string nowRange =
      numbers ? range(from, to - from, &numbers->now, numbers->nowOrigin) : range(from, to - from);
  out.line("", "@@ -" + beforeRange + " +" + nowRange + " @@\n");
  size_t at = from;
  for (size_t i = first; i <= last; ++i) {
    for (; now && at < hunks[i].nowStart; ++at) out.line(" ", (*now)[at]);
    for (std::string_view line : hunks[i].beforeLines) out.line("-", line);
    for (std::string_view line : hunks[i].nowLines) out.line("+", line);
    diff.removed += hunks[i].beforeLines.size();
    diff.added += hunks[i].nowLines.size();
    at = nowEnd(hunks[i]);
  }
  for (; now && at < to; ++at) out.line(" ", (*now)[at]);
}

template <typename Now>
UnifiedDiff unifiedDiffOf(std::string_view name, const std::vector<Hunk>& hunks, Now* now, size_t context,
                          size_t maxLines, size_t maxLineBytes, const LineNumbers* numbers = nullptr) {
  UnifiedDiff diff;
  if (hunks.empty()) return diff;
  Writer out(diff, maxLines, maxLineBytes);
  out.line("--- ", std::string(name) + " before\n");
  out.line("+++ ", std::string(name) + " now\n");
  for (size_t first = 0; first < hunks.size();) {
    size_t last = first;
    // Hunks whose context would touch or overlap are one.
    while (now && last + 1 < hunks.size() && hunks[last + 1].nowStart - nowEnd(hunks[last]) <= 2 * context) ++last;
    writeGroup(out, diff, hunks, first, last, now, context, numbers);
    first = last + 1;
  }
  return diff;
}

}  // namespace

UnifiedDiff unifiedDiff(std::string_view name, const std::vector<Hunk>& hunks, const Lines* now, size_t context,
                        size_t maxLines, size_t maxLineBytes) {
  return unifiedDiffOf(name, hunks, now, context, maxLines, maxLineBytes);
}

UnifiedDiff unifiedDiff(std::string_view name, const std::vector<Hunk>& hunks, LineCursor& now, size_t context,
                        size_t maxLines, size_t maxLineBytes) {
  return unifiedDiffOf(name, hunks, &now, context, maxLines, maxLineBytes);
}

UnifiedDiff unifiedDiff(std::string_view name, const std::vector<Hunk>& hunks, const Lines& now,
                        const LineNumbers& numbers, size_t context, size_t maxLines, size_t maxLineBytes) {
  return unifiedDiffOf(name, hunks, &now, context, maxLines, maxLineBytes, &numbers);
}

UnifiedDiff diffAsLogged(std::string_view diff, size_t maxLines, size_t maxLineBytes) {
  UnifiedDiff shown;
  Writer out(shown, maxLines, maxLineBytes);
  for (std::string_view line : splitLines(diff)) {
    if (line == NoNewlineLine) out.unendedMark();
    else out.cutLine("", line.ends_with('\n') ? line.substr(0, line.size() - 1) : line);
  }
  return shown;
}

}  // namespace pagewatch::records
