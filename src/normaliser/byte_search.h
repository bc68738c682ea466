// SPDX-License-Identifier: MIT
// Searches of a page for the first of a few bytes, inline and 16 bytes at a
// time where SSE2 is at hand. Most runs that the tokenizer and the writer
// search (an attribute value, the text between two tags, a line) are a few
// dozen bytes, on which a call of memchr costs more than the search.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace normaliser {

// The bytes a search looks for.
template <size_t Count>
struct ByteSet {
  char bytes[Count];
};

#if defined(__SSE2__)
// The bytes of the 16 at p that are in set, one bit each.
template <size_t Count>
unsigned blockHits(const char* p, const __m128i (&wanted)[Count]) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i hits = _mm_cmpeq_epi8(block, wanted[0]);
  for (size_t k = 1; k < Count; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, wanted[k]));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// The bytes of the 8 at p that are in set: the high bit of each byte, exact
// up to the first (a byte of w ^ repeated(c) is zero exactly where w holds
// c; the borrow may mark bytes above the first zero, never below it).
template <size_t Count>
uint64_t wordHits(const char* p, ByteSet<Count> set) {
  // The first byte in memory is the lowest, where the marks are exact.
  static_assert(std::endian::native == std::endian::little);
  constexpr uint64_t ones = 0x0101010101010101;
  constexpr uint64_t highs = 0x8080808080808080;
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  uint64_t hits = 0;
  for (const char c : set.bytes) {
    const uint64_t v = w ^ (ones * static_cast<unsigned char>(c));
    hits |= (v - ones) & ~v & highs;
  }
  return hits;
}

// The first position in [from, end) whose byte is in set, or end. Blocks of
// 16, the last one ending at end and overlapping the one before; a range
// shorter than 16 as two words that overlap, or byte by byte below 8.
// Inlined always: g++ made it a call, which on these short runs cost more
// than the search.
template <size_t Count>
[[gnu::always_inline]] inline size_t findInRange(std::string_view text, size_t from, size_t end, ByteSet<Count> set) {
  const char* p = text.data();
#if defined(__SSE2__)
  if (end - from >= 16) {
    __m128i wanted[Count];
    for (size_t k = 0; k < Count; ++k) wanted[k] = _mm_set1_epi8(set.bytes[k]);
    size_t i = from;
    for (; end - i > 16; i += 16) {
      const unsigned hits = blockHits(p + i, wanted);
      if (hits != 0) return i + static_cast<size_t>(std::countr_zero(hits));
    }
    // The last block, whose first bytes the loop may have searched already.
    const unsigned hits = blockHits(p + end - 16, wanted) >> (i - (end - 16));
    return hits != 0 ? i + static_cast<size_t>(std::countr_zero(hits)) : end;
  }
#endif
  if (end - from >= 8) {
    const uint64_t first = wordHits(p + from, set);
    if (first != 0) return from + static_cast<size_t>(std::countr_zero(first)) / 8;
    if (end - from == 8) return end;
    // The word ending at end, without the bytes already searched.
    const size_t last = end - 8;
    const uint64_t hits = wordHits(p + last, set) & ~uint64_t{0} << (8 * (from + 8 - last));
    return hits != 0 ? last + static_cast<size_t>(std::countr_zero(hits)) / 8 : end;
  }
  for (size_t i = from; i < end; ++i) {
    for (const char c : set.bytes) {
      if (p[i] == c) return i;
    }
  }
  return end;
}

// The first position at or after from whose byte is in set, or npos.
// Inlined always, for the same reason.
template <size_t Count>
[[gnu::always_inline]] inline size_t findFirstOf(std::string_view text, size_t from, ByteSet<Count> set) {
  if (from >= text.size()) return std::string_view::npos;
  const size_t at = findInRange(text, from, text.size(), set);
  return at == text.size() ? std::string_view::npos : at;
}

// The first c at or after from, or npos: the first 64 bytes inline, the
// rest, a long run, by memchr.
inline size_t findByte(std::string_view text, char c, size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  constexpr size_t inlineBytes = 64;
  const size_t head = text.size() - from > inlineBytes ? from + inlineBytes : text.size();
  const size_t at = findInRange<1>(text, from, head, {{c}});
  if (at < head) return at;
  if (head == text.size()) return std::string_view::npos;
  const void* hit = std::memchr(text.data() + head, c, text.size() - head);
  return hit == nullptr ? std::string_view::npos : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
}

}  // namespace normaliser
