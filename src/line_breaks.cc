// SPDX-License-Identifier: MIT
#include "line_breaks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pagewatch {

std::string breakAfterEach(std::string_view text, std::string_view marker) {
  std::string out;
  if (marker.empty()) return std::string(text);
  out.reserve(text.size());
  for (size_t pos = 0;;) {
    size_t hit = text.find(marker, pos);
    if (hit == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, hit - pos + marker.size()));
    out.push_back('\n');
    pos = hit + marker.size();
  }
}

namespace {

bool breaksAfter(char c) { return c == '{' || c == '}' || c == ';'; }

// The texts are scanned in blocks with fixed-length inner loops, which the
// compiler turns into vector code: most bytes are no break, and a block
// without one costs a few instructions.
constexpr size_t BlockSize = 64;

// The breaks in the block at bytes; at most 64, so a byte holds the count.
unsigned char breaksInBlock(const char* bytes) {
  unsigned char count = 0;
  for (size_t k = 0; k < BlockSize; ++k) count = static_cast<unsigned char>(count + breaksAfter(bytes[k]));
  return count;
}

size_t breakCount(std::string_view text) {
  size_t count = 0;
  size_t i = 0;
  for (; i + BlockSize <= text.size(); i += BlockSize) count += breaksInBlock(text.data() + i);
  for (; i < text.size(); ++i) count += breaksAfter(text[i]);
  return count;
}

// Whether any of the eight bytes at p is a break, testing all eight at once:
// a byte of w ^ repeated(c) is zero exactly where w holds c.
bool wordHasBreak(const char* p) {
  constexpr uint64_t ones = 0x0101010101010101;
  constexpr uint64_t highs = 0x8080808080808080;
  const auto zeroByte = [](uint64_t v) { return (v - ones) & ~v & highs; };
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return (zeroByte(w ^ (ones * '{')) | zeroByte(w ^ (ones * '}')) | zeroByte(w ^ (ones * ';'))) != 0;
}

// The start of the run of bytes without a break that ends at end: skipped a
// block, then a word, then a byte at a time.
size_t runStart(const char* p, size_t end) {
  while (end >= BlockSize && breaksInBlock(p + end - BlockSize) == 0) end -= BlockSize;
  while (end >= 8 && !wordHasBreak(p + end - 8)) end -= 8;
  while (end > 0 && !breaksAfter(p[end - 1])) --end;
  return end;
}

}  // namespace

std::string breakAfterBracesAndSemicolons(std::string layout) {
  const size_t breaks = breakCount(layout);
  // Widened in place from the back, a run between breaks at a time: each
  // byte moves once, and the bytes before the first break do not move.
  size_t from = layout.size();
  layout.resize(from + breaks);
  char* const p = layout.data();
  for (size_t to = layout.size(); to != from;) {
    const size_t start = runStart(p, from);
    to -= from - start;
    std::memmove(p + to, p + start, from - start);
    from = start;
    p[--to] = '\n';
    p[--to] = p[--from];
  }
  return layout;
}

}  // namespace pagewatch
