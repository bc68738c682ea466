// SPDX-License-Identifier: MIT
#include "watch/line_breaks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace pagewatch {
namespace {

bool breaksAfter(char c) { return c == '{' || c == '}' || c == ';'; }

// The texts are scanned in blocks with fixed-length inner loops, which the
// compiler turns into vector code: most bytes are no break, and a block
// without one costs a few instructions.
constexpr size_t BlockSize = 64;

// The breaks in the block at bytes; at most 64, so a byte holds the count.
unsigned char breaksInBlock(const char* bytes) {
  unsigned char count = 0;
  // The tests without branches, so that both compilers make vector code.
  for (size_t k = 0; k < BlockSize; ++k) {
    const char c = bytes[k];
    count = static_cast<unsigned char>(count + ((c == '{') | (c == '}') | (c == ';')));
  }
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

// Where the first break at or after from is, or end: skipped a block, then
// a word, then a byte at a time.
size_t nextBreak(const char* p, size_t from, size_t end) {
  while (end - from >= BlockSize && breaksInBlock(p + from) == 0) from += BlockSize;
  while (end - from >= 8 && !wordHasBreak(p + from)) from += 8;
  while (from < end && !breaksAfter(p[from])) ++from;
  return from;
}

// Copies size bytes from text to out, a "\n" behind each break; out has room
// for twice size. Returns the bytes written.
size_t copyWithBreaks(const char* text, size_t size, char* out) {
  char* to = out;
  for (size_t from = 0; from < size;) {
    const size_t hit = nextBreak(text, from, size);
    std::memcpy(to, text + from, hit - from);
    to += hit - from;
    if (hit == size) break;
    *to++ = text[hit];
    *to++ = '\n';
    from = hit + 1;
  }
  return static_cast<size_t>(to - out);
}

}  // namespace

void LineBreakingSink::take(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size(); at += PartSize) {
    const std::string_view part = bytes.substr(at, PartSize);
    const size_t size = copyWithBreaks(part.data(), part.size(), broken_.get());
    broken_ = next_.takeRoom(std::move(broken_), 2 * PartSize, size);
  }
}

}  // namespace pagewatch
