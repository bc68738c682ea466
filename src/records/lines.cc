// SPDX-License-Identifier: MIT
#include "records/lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

namespace pagewatch::records {

// Counted 32 bytes at a step into byte-wide tallies (emptied before they
// can wrap), a form compilers make into vector code.
size_t lineFeedsIn(std::string_view text) {
  constexpr size_t lane = 32;
  size_t total = 0, i = 0;
  while (text.size() - i >= lane) {
    const size_t rounds = std::min<size_t>(255, (text.size() - i) / lane);
    uint8_t tally[lane] = {};
    for (size_t r = 0; r < rounds; ++r, i += lane) {
      for (size_t j = 0; j < lane; ++j) tally[j] = static_cast<uint8_t>(tally[j] + (text[i + j] == '\n'));
    }
    for (uint8_t t : tally) total += t;
  }
  for (; i < text.size(); ++i) total += text[i] == '\n';
  return total;
}

Lines splitLines(std::string_view text) {
  Lines lines;
  lines.reserve(lineFeedsIn(text) + 1);
  const char* const end = text.data() + text.size();
  for (const char* start = text.data(); start != end;) {
    const auto* lineFeed = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
    const char* next = lineFeed == nullptr ? end : lineFeed + 1;
    lines.emplace_back(start, static_cast<size_t>(next - start));
    start = next;
  }
  return lines;
}

std::string joinLines(const Lines& lines) {
  size_t size = 0;
  for (std::string_view line : lines) size += line.size();
  std::string text;
  text.reserve(size);
  for (std::string_view line : lines) text += line;
  return text;
}

size_t LineCursor::size() const {
  if (!size_) {
    // From where the cursor stands, the start of line line_.
    const std::string_view rest = text_.substr(offset_);
    size_ = line_ + lineFeedsIn(rest) + (!rest.empty() && !rest.ends_with('\n') ? 1 : 0);
  }
  return *size_;
}

std::string_view LineCursor::operator[](size_t k) {
  // Resume from the furthest mark before line k, when it is ahead or k is behind.
  const auto mark = std::lower_bound(marks_.begin(), marks_.end(), k,
                                     [](const std::pair<size_t, size_t>& m, size_t line) { return m.first < line; });
  if (mark != marks_.begin() && (k < line_ || (mark - 1)->second > offset_)) {
    std::tie(line_, offset_) = *(mark - 1);
  } else if (k < line_) {
    line_ = offset_ = 0;
  }
  // Blocks of text skipped by their count of line feeds, large ones while
  // far from line k, then small ones; the last few line feeds one by one.
  // A skipped block may end inside line line_ (< k), as may a mark.
  for (const auto& [block, near] : {std::pair<size_t, size_t>{8192, 64}, {256, 4}}) {
    while (k - line_ > near && text_.size() - offset_ > block) {
      const size_t feeds = lineFeedsIn(text_.substr(offset_, block));
      if (feeds >= k - line_) break;
      line_ += feeds;
      offset_ += block;
      if (block == 8192 && (marks_.empty() || marks_.back().second < offset_)) marks_.emplace_back(line_, offset_);
    }
  }
  for (; line_ < k; ++line_) {
    const size_t feed = text_.find('\n', offset_);
    if (feed == std::string_view::npos || feed + 1 == text_.size()) return {};
    offset_ = feed + 1;
  }
  if (offset_ == text_.size()) return {};
  const size_t end = text_.find('\n', offset_);
  return text_.substr(offset_, end == std::string_view::npos ? std::string_view::npos : end + 1 - offset_);
}

size_t LineCursor::offsetOf(size_t k) {
  const std::string_view line = (*this)[k];
  return line.empty() ? text_.size() : static_cast<size_t>(line.data() - text_.data());
}

}  // namespace pagewatch::records
