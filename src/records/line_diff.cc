// SPDX-License-Identifier: MIT
// diffLines: the shortest edit script of Myers' O(ND) algorithm, on line
// numbers in place of lines, after the common head and tail are set aside.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "records/hunks.h"

namespace pagewatch::records {
namespace {

// Beyond this many differing lines the script's trace would grow too large
// (it holds about MaxEdits^2 numbers, 16 MB): the differing middle is then
// given as one hunk, a correct diff though not the shortest.
constexpr std::ptrdiff_t MaxEdits = 2000;

using Ids = std::vector<uint32_t>;

// Each line as a number, equal lines as equal numbers.
void numberLines(const Lines& now, const Lines& before, Ids& a, Ids& b) {
  std::unordered_map<std::string_view, uint32_t> ids;
  const auto id = [&](std::string_view line) {
    return ids.try_emplace(line, static_cast<uint32_t>(ids.size())).first->second;
  };
  for (std::string_view line : now) a.push_back(id(line));
  for (std::string_view line : before) b.push_back(id(line));
}

using Trace = std::vector<std::vector<int32_t>>;

// Walks the trace back from (x, y) after d edits, marking each edit.
void markTrace(const Trace& trace, std::ptrdiff_t d, std::ptrdiff_t x, std::ptrdiff_t y, std::vector<bool>& nowOnly,
               std::vector<bool>& beforeOnly) {
  for (; d > 0; --d) {
    const auto furthest = [&](std::ptrdiff_t k) {
      return trace[static_cast<size_t>(d - 1)][static_cast<size_t>(k + d - 1)];
    };
    const std::ptrdiff_t k = x - y;
    const bool insertion = k == -d || (k != d && furthest(k - 1) < furthest(k + 1));
    const std::ptrdiff_t previousK = insertion ? k + 1 : k - 1;
    x = furthest(previousK);
    y = x - previousK;
    if (insertion) beforeOnly[static_cast<size_t>(y)] = true;
    else nowOnly[static_cast<size_t>(x)] = true;
  }
}

// Marks in nowOnly and beforeOnly the lines of a and b that the shortest
// edit script leaves out; false when it takes more than MaxEdits edits.
bool markEdits(const Ids& a, const Ids& b, std::vector<bool>& nowOnly, std::vector<bool>& beforeOnly) {
  const auto n = static_cast<std::ptrdiff_t>(a.size()), m = static_cast<std::ptrdiff_t>(b.size());
  if (n + m > INT32_MAX) return false;
  Trace trace;  // trace[d][k + d]: the furthest x on diagonal k (x - y) after d edits
  for (std::ptrdiff_t d = 0; d <= std::min<std::ptrdiff_t>(n + m, MaxEdits); ++d) {
    std::vector<int32_t> v(static_cast<size_t>(2 * d + 1));
    const auto last = [&](std::ptrdiff_t k) { return trace.back()[static_cast<size_t>(k + d - 1)]; };
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      std::ptrdiff_t x = 0;
      if (d > 0) x = k == -d || (k != d && last(k - 1) < last(k + 1)) ? last(k + 1) : last(k - 1) + 1;
      while (x < n && x - k < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(x - k)]) ++x;
      v[static_cast<size_t>(k + d)] = static_cast<int32_t>(x);
      if (x >= n && x - k >= m) {
        markTrace(trace, d, x, x - k, nowOnly, beforeOnly);
        return true;
      }
    }
    trace.push_back(std::move(v));
  }
  return false;
}

}  // namespace

std::vector<Hunk> diffLines(const Lines& now, const Lines& before) {
  size_t head = 0, tail = 0;
  while (head < now.size() && head < before.size() && now[head] == before[head]) ++head;
  while (tail < now.size() - head && tail < before.size() - head &&
         now[now.size() - 1 - tail] == before[before.size() - 1 - tail])
    ++tail;
  const Lines midNow(now.begin() + static_cast<std::ptrdiff_t>(head), now.end() - static_cast<std::ptrdiff_t>(tail));
  const Lines midBefore(before.begin() + static_cast<std::ptrdiff_t>(head),
                        before.end() - static_cast<std::ptrdiff_t>(tail));
  std::vector<bool> nowOnly(midNow.size()), beforeOnly(midBefore.size());
  Ids a, b;
  numberLines(midNow, midBefore, a, b);
  if (!markEdits(a, b, nowOnly, beforeOnly)) {
    nowOnly.assign(midNow.size(), true);
    beforeOnly.assign(midBefore.size(), true);
  }
  std::vector<Hunk> hunks;
  for (size_t i = 0, j = 0; i < midNow.size() || j < midBefore.size();) {
    if (i < midNow.size() && j < midBefore.size() && !nowOnly[i] && !beforeOnly[j]) {
      ++i, ++j;
      continue;
    }
    Hunk h{head + i, {}, head + j, {}};
    for (; i < midNow.size() && nowOnly[i]; ++i) h.nowLines.push_back(midNow[i]);
    for (; j < midBefore.size() && beforeOnly[j]; ++j) h.beforeLines.push_back(midBefore[j]);
    hunks.push_back(std::move(h));
  }
  return hunks;
}

}  // namespace pagewatch::records
