// SPDX-License-Identifier: MIT
#pragma once

// The trigger filter for one instruction set (CandidateMasks of kernels.h):
// each kernel set's file includes this with its own compiler flags. Internal
// linkage, so that no function compiled for one instruction set can stand in
// for another's at link time.
//
// The low 8 bits of a rolling sum need only byte arithmetic, so a vector
// holds 32 positions: the weighted part is the sum of the running sums
// S_k = byte 0 + .. + byte k back (k = 0 .. 6) plus S_6, and of the shifted
// bytes only the newest two reach the low 8 bits.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace similarity {
namespace {

using ByteLanes = uint8_t __attribute__((vector_size(32)));
constexpr std::size_t FilterLaneCount = sizeof(ByteLanes);

// One bit from each byte of hit (all ones or all zeros), bit i from byte i.
[[gnu::always_inline]] inline uint32_t bitsOf(ByteLanes hit) {
#if defined(__AVX2__)
  return static_cast<uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(hit)));
#else
  uint64_t words[sizeof hit / sizeof(uint64_t)];
  std::memcpy(words, &hit, sizeof words);
  uint32_t bits = 0;
  for (unsigned w = 0; w < 4; ++w) {
    // One bit from each byte, gathered into the top byte by the multiply.
    const uint64_t gathered = ((words[w] & 0x0101010101010101) * 0x0102040810204080) >> 56;
    bits |= static_cast<uint32_t>(gathered) << (8 * w);
  }
  return bits;
#endif
}

[[gnu::always_inline]] inline void filterBlocks(const unsigned char* newest, std::size_t count, uint8_t lowMask,
                                                uint32_t* masks) {
  for (std::size_t block = 0; block < count; ++block) {
    const unsigned char* at = newest + block * FilterLaneCount;
    ByteLanes c0, c1, c2, c3, c4, c5, c6;  // the bytes 0 .. 6 positions back
    std::memcpy(&c0, at, sizeof c0);
    std::memcpy(&c1, at - 1, sizeof c1);
    std::memcpy(&c2, at - 2, sizeof c2);
    std::memcpy(&c3, at - 3, sizeof c3);
    std::memcpy(&c4, at - 4, sizeof c4);
    std::memcpy(&c5, at - 5, sizeof c5);
    std::memcpy(&c6, at - 6, sizeof c6);
    ByteLanes running = c0, weighted = c0;
    for (const ByteLanes& older : {c1, c2, c3, c4, c5, c6}) {
      running += older;
      weighted += running;
    }
    const ByteLanes next = weighted + running + (c0 ^ (c1 << 5)) + 1;
    masks[block] = bitsOf((next & lowMask) == 0);
  }
}

}  // namespace
}  // namespace similarity
