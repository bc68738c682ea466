// SPDX-License-Identifier: MIT
#include "rules/code_elements.h"

#include <algorithm>
#include <cstdint>

#include "records/lines.h"
#include "rules/layout_lines.h"

namespace pagewatch::rules {
namespace {

// The first "<" in text from from to before to that "sc" or "st" follows,
// in any case, where a code tag can begin; to when there is none. Looked
// for 32 bytes at a step, a form compilers make into vector code.
size_t tagCandidate(std::string_view text, size_t from, size_t to) {
  const auto candidate = [](const char* p) {
    const auto lower = [](char c) { return static_cast<uint8_t>(static_cast<uint8_t>(c) | 0x20U); };
    const auto bit = [](bool b) { return static_cast<uint8_t>(b); };
    return static_cast<uint8_t>(bit(p[0] == '<') & bit(lower(p[1]) == 's') &
                                (bit(lower(p[2]) == 'c') | bit(lower(p[2]) == 't')));
  };
  constexpr size_t lane = 32;
  const size_t last = std::min(to, text.size() - std::min<size_t>(text.size(), 2));
  size_t i = from;
  for (; i + lane <= last; i += lane) {
    uint8_t any = 0;
    for (size_t j = 0; j < lane; ++j) any |= candidate(text.data() + i + j);
    if (any != 0) break;
  }
  for (; i < last; ++i) {
    if (candidate(text.data() + i) != 0) return i;
  }
  return to;
}

}  // namespace

std::string_view codeKindOf(std::string_view line) {
  const std::string_view tag = withoutIndentation(bodyOf(line));
  for (const std::string_view kind : {std::string_view("script"), std::string_view("style")}) {
    if (tag.size() < kind.size() + 1 || tag[0] != '<') continue;
    const bool named = std::equal(kind.begin(), kind.end(), tag.begin() + 1, [](char k, char c) {
      return k == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    });
    const std::string_view after = tag.substr(kind.size() + 1);
    if (named && (after.empty() || std::string_view(" \t>/").find(after[0]) != std::string_view::npos)) return kind;
  }
  return {};
}

std::string_view CodeElements::kindAt(size_t k, bool openCounts) {
  findThrough(k);
  auto it =
      std::upper_bound(elements_.begin(), elements_.end(), k, [](size_t x, const Element& e) { return x < e.open; });
  if (it == elements_.begin()) return {};
  --it;
  const bool inside = (k > it->open || (openCounts && k == it->open)) && k < it->end;
  return inside ? it->kind : std::string_view();
}

// The page is read a block at a time: its tag candidates looked at, its
// line feeds counted while the block is at hand. The lines of an element
// are skipped, as they open none.
void CodeElements::findThrough(size_t k) {
  constexpr size_t block = 8192;
  while (line_ <= k && offset_ < page_.size()) {
    const size_t to = std::min(page_.size(), offset_ + block);
    const size_t at = tagCandidate(page_, offset_, to);
    const size_t line = line_ + records::lineFeedsIn(page_.substr(offset_, at - offset_));
    if (at == to) {
      offset_ = to;
      line_ = line;
      continue;
    }
    size_t start = at;
    while (start > 0 && page_[start - 1] == ' ') --start;
    const size_t feed = page_.find('\n', at);
    const size_t end = feed == std::string_view::npos ? page_.size() : feed + 1;
    const bool tagLine = start == 0 || page_[start - 1] == '\n';
    const std::string_view kind = tagLine ? codeKindOf(page_.substr(start, end - start)) : std::string_view();
    if (!kind.empty()) {
      skipElement(line, start, kind);
    } else {
      offset_ = end;
      line_ = line + 1;
    }
  }
}

// The element that opens at line open, which starts at offset start.
void CodeElements::skipElement(size_t open, size_t start, std::string_view kind) {
  std::vector<size_t> ends;  // where each line read ends
  size_t at = start;
  const size_t end = elementEnd(
      [&] {
        const size_t feed = page_.find('\n', at);
        const std::string_view line = page_.substr(at, feed == std::string_view::npos ? feed : feed + 1 - at);
        at += line.size();
        ends.push_back(at);
        return line;
      },
      open);
  elements_.push_back({open, end, kind});
  line_ = end + 1;
  offset_ = ends[end - open];
}

}  // namespace pagewatch::rules
