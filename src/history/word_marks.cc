// SPDX-License-Identifier: MIT
#include "history/word_marks.h"

#include <algorithm>
#include <cstdint>

namespace pagewatch::history {
namespace {

// Middles of at most this many words are compared word by word.
constexpr size_t MaxCompared = 200;

enum class WordClass { Word, Space, Other };

WordClass classOf(char c) {
  const auto b = static_cast<uint8_t>(c);
  if ((b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b >= 0x80) return WordClass::Word;
  if (b == ' ' || b == '\t' || b == '\r' || b == '\f' || b == '\v') return WordClass::Space;
  return WordClass::Other;
}

void wordsOf(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  for (size_t i = 0; i < line.size();) {
    const WordClass kind = classOf(line[i]);
    size_t j = i + 1;
    if (kind != WordClass::Other)
      while (j < line.size() && classOf(line[j]) == kind) ++j;
    words.push_back(line.substr(i, j - i));
    i = j;
  }
}

size_t offsetOf(std::string_view line, std::string_view word) { return static_cast<size_t>(word.data() - line.data()); }

// Adds the bytes of words [from, to) to ranges, joined with the last range
// when they touch.
void mark(std::vector<ByteRange>& ranges, std::string_view line, const std::vector<std::string_view>& words,
          size_t from, size_t to) {
  if (from >= to) return;
  const size_t begin = offsetOf(line, words[from]);
  const size_t end = offsetOf(line, words[to - 1]) + words[to - 1].size();
  if (!ranges.empty() && ranges.back().end == begin) ranges.back().end = end;
  else ranges.push_back({begin, end});
}

// Marks the words of a[lo, ha) and b[lo, hb) outside their longest common
// subsequence.
void markByLcs(WordMarks& marks, std::string_view before, std::string_view after,
               const std::vector<std::string_view>& a, const std::vector<std::string_view>& b, size_t lo, size_t ha,
               size_t hb) {
  const size_t n = ha - lo, m = hb - lo;
  // lcs[i][j]: the longest common subsequence of a[lo+i..ha) and b[lo+j..hb).
  thread_local std::vector<uint16_t> lcs;
  lcs.assign((n + 1) * (m + 1), 0);
  const auto at = [&](size_t i, size_t j) -> uint16_t& { return lcs[i * (m + 1) + j]; };
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      at(i, j) =
          a[lo + i] == b[lo + j] ? static_cast<uint16_t>(at(i + 1, j + 1) + 1) : std::max(at(i + 1, j), at(i, j + 1));
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[lo + i] == b[lo + j]) {
      ++i, ++j;
    } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
      mark(marks.before, before, a, lo + i, lo + i + 1), ++i;
    } else {
      mark(marks.after, after, b, lo + j, lo + j + 1), ++j;
    }
  }
}

size_t markedBytes(const std::vector<ByteRange>& ranges) {
  size_t n = 0;
  for (const ByteRange& r : ranges) n += r.end - r.begin;
  return n;
}

// Whether at least a third of both lines together is left unmarked.
bool sharesEnough(const WordMarks& marks, size_t total) {
  const size_t marked = markedBytes(marks.before) + markedBytes(marks.after);
  return 3 * (total - marked) >= total;
}

// Whether a word may run on from byte a to byte b.
bool joins(char a, char b) { return classOf(a) == classOf(b) && classOf(a) != WordClass::Other; }

// The bytes both lines begin with, cut back to a word's start; so only the
// middles need cutting into words.
size_t sharedHead(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  const auto splits = [&](std::string_view s) { return n > 0 && n < s.size() && joins(s[n - 1], s[n]); };
  if (!splits(a) && !splits(b)) return n;
  const WordClass run = classOf(a[n - 1]);
  while (n > 0 && classOf(a[n - 1]) == run) --n;
  return n;
}

// The same for the bytes both lines end with.
size_t sharedTail(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  const auto splits = [&](std::string_view s) {
    return n > 0 && n < s.size() && joins(s[s.size() - 1 - n], s[s.size() - n]);
  };
  if (!splits(a) && !splits(b)) return n;
  const WordClass run = classOf(a[a.size() - n]);
  while (n > 0 && classOf(a[a.size() - n]) == run) --n;
  return n;
}

void shift(std::vector<ByteRange>& ranges, size_t by) {
  for (ByteRange& r : ranges) r.begin += by, r.end += by;
}

}  // namespace

void markChangedWords(std::string_view before, std::string_view after, WordMarks& marks) {
  marks.before.clear();
  marks.after.clear();
  const size_t head = sharedHead(before, after);
  const size_t tail = sharedTail(before.substr(head), after.substr(head));
  const std::string_view midA = before.substr(head, before.size() - head - tail);
  const std::string_view midB = after.substr(head, after.size() - head - tail);
  // Kept from call to call: a diff asks for its lines' marks by the thousand.
  thread_local std::vector<std::string_view> a, b;
  wordsOf(midA, a);
  wordsOf(midB, b);
  if (a.size() <= MaxCompared && b.size() <= MaxCompared) {
    markByLcs(marks, midA, midB, a, b, 0, a.size(), b.size());
  } else {
    mark(marks.before, midA, a, 0, a.size());
    mark(marks.after, midB, b, 0, b.size());
  }
  shift(marks.before, head);
  shift(marks.after, head);
  if (!sharesEnough(marks, before.size() + after.size())) marks.before.clear(), marks.after.clear();
}

WordMarks markChangedWords(std::string_view before, std::string_view after) {
  WordMarks marks;
  markChangedWords(before, after, marks);
  return marks;
}

}  // namespace pagewatch::history
