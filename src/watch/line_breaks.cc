// SPDX-License-Identifier: MIT
#include "watch/line_breaks.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pagewatch {
namespace {

bool breaksAfter(char c) { return c == '{' || c == '}' || c == ';'; }

// The texts are copied a block at a time; a block holds so few breaks, if
// any, that each is best found by its bit in the block's mask.
constexpr size_t BlockSize = 64;

// The breaks among the 64 bytes at p, one bit each, the first byte lowest.
uint64_t breakMask(const char* p) {
  uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'), semicolon = _mm_set1_epi8(';');
  for (size_t k = 0; k < BlockSize / 16; ++k) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, open), _mm_cmpeq_epi8(block, close)),
                                      _mm_cmpeq_epi8(block, semicolon));
    mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hits))} << (16 * k);
  }
#else
  for (size_t k = 0; k < BlockSize; ++k) mask |= uint64_t{breaksAfter(p[k])} << k;
#endif
  return mask;
}

// Copies size bytes from text to out, a "\n" behind each break; out has room
// for twice size and one block more. Returns the bytes written. Every piece
// is copied as a whole block, of which only the piece is kept: a copy of
// fixed size is a few vector moves, where one of the piece's own size
// would be a call. So a block is copied this way only while a whole block
// more follows it; the last bytes go one at a time.
size_t copyWithBreaks(const char* text, size_t size, char* out) {
  char* to = out;
  size_t from = 0;
  for (; size - from >= 2 * BlockSize; from += BlockSize) {
    const char* block = text + from;
    size_t at = 0;  // the block's bytes before at are copied
    for (uint64_t mask = breakMask(block); mask != 0; mask &= mask - 1) {
      const auto hit = static_cast<size_t>(std::countr_zero(mask));
      std::memcpy(to, block + at, BlockSize);
      to += hit + 1 - at;
      *to++ = '\n';
      at = hit + 1;
    }
    std::memcpy(to, block + at, BlockSize);
    to += BlockSize - at;
  }
  for (; from < size; ++from) {
    *to++ = text[from];
    if (breaksAfter(text[from])) *to++ = '\n';
  }
  return static_cast<size_t>(to - out);
}

}  // namespace

void LineBreakingSink::take(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size(); at += PartSize) {
    const std::string_view part = bytes.substr(at, PartSize);
    const size_t size = copyWithBreaks(part.data(), part.size(), broken_.get());
    broken_ = next_.takeRoom(std::move(broken_), RoomSize, size);
  }
}

}  // namespace pagewatch
