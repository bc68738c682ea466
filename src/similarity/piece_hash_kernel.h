// SPDX-License-Identifier: MIT
#pragma once

// Piece hashes run over 64-byte blocks in bit planes, for one instruction
// set: each kernel's file includes this with its own compiler flags and
// supplies the few operations that differ (`Ops`). Everything here has
// internal linkage and calls nothing of the standard library, so that no
// function compiled for one instruction set can stand in for another's at
// link time.
//
// hash x 19 is a sum of shifted copies of the hash, so bit b of it is bit b
// of the hash XOR a function g_b of the bits below b (the carries):
//   g0 = 0, g1 = h0, g2 = h1 ^ k2, g3 = h2 ^ k3, g4 = h3 ^ k4 ^ h0,
//   g5 = h4 ^ k5 ^ h1 ^ (h0 & (h4 ^ h3 ^ k4)),
// with k2 = h1 & h0 and k(b+1) = majority(hb, h(b-1), kb), the carries of
// hash + 2 x hash. So bit b after byte i is bit b before the block XOR the
// running XOR over bytes 0 .. i of (byte bit b ^ g_b of the hash before that
// byte): once the planes below b are known for all 64 positions, plane b is
// one running XOR. Planes 0 and 1 are linear in the hash before the block.

#include <cstddef>
#include <cstdint>

#include "similarity/kernels.h"
#include "similarity/ssdeep.h"

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// The helpers take and return AVX-sized vectors; they are always inlined,
// so the ABI of passing them is moot. GCC warns of it at the end of the file
// that instantiates them, where no pragma of a header reaches, so the build
// turns -Wpsabi off for kernels_portable.cc alone (CMakeLists.txt).

namespace similarity {
namespace {

constexpr uint32_t PrimeLowBits = HashPrime & 63;  // 19
constexpr std::size_t BlockSize = 64;
constexpr uint64_t EveryOtherBit = 0x5555555555555555;  // the running XOR of all ones

// Four piece hashes side by side, one in each lane.
using Lanes = uint64_t __attribute__((vector_size(32)));
constexpr std::size_t LaneCount = 4;

// A 64-byte block as bit planes: bit i of bits[b] is bit b of byte i, and
// the running XORs of the two lowest planes, which are the same for every hash.
struct Planes {
  uint64_t bits[6];
  uint64_t run0;  // runningXor(bits[0])
  uint64_t run1;  // runningXor((run0 << 1) ^ bits[1])
};

// The low 6 bits of four piece hashes, one vector per bit, each lane all
// ones or all zeros.
struct SlicedLanes {
  Lanes fill[6];
};

[[gnu::always_inline]] inline uint32_t stepByte(uint32_t hash, uint8_t byte) { return (hash * PrimeLowBits) ^ byte; }

[[gnu::always_inline]] inline Lanes majority(Lanes a, Lanes b, Lanes c) { return (a & b) | (c & (a ^ b)); }

[[gnu::always_inline]] inline Lanes broadcastTop(Lanes word) { return 0 - (word >> 63); }

// The planes of a block in each lane, not necessarily the same block.
struct LanePlanes {
  Lanes bits[6];
};

// Ops supplies:
//   void planesOf(const unsigned char* block, Planes& planes)
//   Lanes runningXor(Lanes x): bit i of each lane the XOR of its bits 0 .. i
//   Lanes parity(Lanes x): bit 0 of each lane the parity of the lane, the rest 0
// Planes 2 to 5, once planes 0 and 1 are known after every position; the
// terms outside a lane's window are left out.
template <typename Ops>
[[gnu::always_inline]] inline void stepUpperPlanes(SlicedLanes& hash, const LanePlanes& c, Lanes after0, Lanes after1,
                                                   Lanes window) {
  Lanes* fill = hash.fill;
  const auto before = [](Lanes after, Lanes last) { return (after << 1) | (last & 1); };
  const Lanes h0 = before(after0, fill[0]), h1 = before(after1, fill[1]);
  const Lanes k2 = h1 & h0;
  const Lanes after2 = Ops::runningXor((h1 ^ k2 ^ c.bits[2]) & window) ^ fill[2];
  const Lanes h2 = before(after2, fill[2]);
  const Lanes k3 = majority(h2, h1, k2);
  const Lanes after3 = Ops::runningXor((h2 ^ k3 ^ c.bits[3]) & window) ^ fill[3];
  const Lanes h3 = before(after3, fill[3]);
  const Lanes k4 = majority(h3, h2, k3);
  const Lanes after4 = Ops::runningXor((h3 ^ k4 ^ h0 ^ c.bits[4]) & window) ^ fill[4];
  const Lanes h4 = before(after4, fill[4]);
  const Lanes k5 = majority(h4, h3, k4);
  const Lanes g5 = h4 ^ k5 ^ h1 ^ (h0 & (h4 ^ h3 ^ k4));
  // Only the last position of the top plane is wanted: the parity of its terms.
  fill[5] ^= 0 - Ops::parity((g5 ^ c.bits[5]) & window);
  fill[0] = broadcastTop(after0);
  fill[1] = broadcastTop(after1);
  fill[2] = broadcastTop(after2);
  fill[3] = broadcastTop(after3);
  fill[4] = broadcastTop(after4);
}

// The same block in every lane. Planes 0 and 1 are linear in the hash
// before the block, so their running XORs are the block's own.
template <typename Ops>
[[gnu::always_inline]] inline void stepBlock(SlicedLanes& hash, const Planes& c) {
  LanePlanes every;
  for (int b = 0; b < 6; ++b) every.bits[b] = Lanes{} + c.bits[b];
  const Lanes* fill = hash.fill;
  stepUpperPlanes<Ops>(hash, every, c.run0 ^ fill[0], c.run1 ^ (fill[0] & EveryOtherBit) ^ fill[1], Lanes{} - 1);
}

// Each lane its own block, of which only the positions in the lane's window
// (from the first position on) take their bytes: after the window the lane
// keeps the hash that the window ends with.
template <typename Ops>
[[gnu::always_inline]] inline void stepWindow(SlicedLanes& hash, const LanePlanes& c, Lanes window) {
  const Lanes run0 = Ops::runningXor(c.bits[0] & window);
  const Lanes run1 = Ops::runningXor(((run0 << 1) ^ c.bits[1]) & window);
  const Lanes* fill = hash.fill;
  stepUpperPlanes<Ops>(hash, c, run0 ^ fill[0], run1 ^ (fill[0] & Ops::runningXor(window)) ^ fill[1], window);
}

[[gnu::always_inline]] inline uint32_t laneHash(const SlicedLanes& sliced, std::size_t lane) {
  uint32_t hash = 0;
  for (int b = 0; b < 6; ++b) hash |= static_cast<uint32_t>(sliced.fill[b][lane] & 1) << b;
  return hash;
}

[[gnu::always_inline]] inline void slice(SlicedLanes& sliced, uint32_t* const* hashes, std::size_t used) {
  for (int b = 0; b < 6; ++b) {
    Lanes fill = {};
    for (std::size_t lane = 0; lane < used; ++lane) fill[lane] = 0 - uint64_t((*hashes[lane] >> b) & 1);
    sliced.fill[b] = fill;
  }
}

[[gnu::always_inline]] inline void unslice(const SlicedLanes& sliced, uint32_t* const* hashes, std::size_t used) {
  for (std::size_t lane = 0; lane < used; ++lane) *hashes[lane] = laneHash(sliced, lane);
}

// The planes of a run of blocks are made once; each group of four hashes
// then runs over them with its six vectors in registers.
template <typename Ops>
[[gnu::always_inline]] inline void advanceInPlanes(uint32_t* const* hashes, std::size_t hashCount,
                                                   const unsigned char* bytes, std::size_t size) {
  constexpr std::size_t runBlocks = 16;
  Planes planes[runBlocks];
  std::size_t i = 0;
  while (i + BlockSize <= size) {
    const std::size_t left = (size - i) / BlockSize;
    const std::size_t blocks = left < runBlocks ? left : runBlocks;
    for (std::size_t k = 0; k < blocks; ++k) Ops::planesOf(bytes + i + k * BlockSize, planes[k]);
    for (std::size_t h = 0; h < hashCount; h += LaneCount) {
      const std::size_t used = hashCount - h < LaneCount ? hashCount - h : LaneCount;
      SlicedLanes sliced;
      slice(sliced, hashes + h, used);
      for (std::size_t k = 0; k < blocks; ++k) stepBlock<Ops>(sliced, planes[k]);
      unslice(sliced, hashes + h, used);
    }
    i += blocks * BlockSize;
  }
  // The bytes after the last whole block, two hashes at a time, so that
  // their chains of multiplications overlap; an odd one out runs twice.
  for (std::size_t h = 0; h < hashCount; h += 2) {
    uint32_t* const other = h + 1 < hashCount ? hashes[h + 1] : hashes[h];
    uint32_t one = *hashes[h], two = *other;
    for (std::size_t k = i; k < size; ++k) {
      one = stepByte(one, bytes[k]);
      two = stepByte(two, bytes[k]);
    }
    *hashes[h] = one;
    *other = two;
  }
}

// The planes of the block at offset `at`, read from a copy padded with zeros
// where it would run past the end.
template <typename Ops>
[[gnu::always_inline]] inline void planesAt(const unsigned char* bytes, std::size_t size, std::size_t at,
                                            Planes& planes) {
  if (size - at >= BlockSize) return Ops::planesOf(bytes + at, planes);
  unsigned char padded[BlockSize] = {};
  __builtin_memcpy(padded, bytes + at, size - at);
  Ops::planesOf(padded, planes);
}

// Walk w's two strings in lanes 2w and 2w + 1. Each round takes a block of
// each walk, from where the walk is up to its next cut at most, so that
// the two chains of dependent steps overlap.
template <typename Ops>
[[gnu::always_inline]] inline void hashWalks(const unsigned char* bytes, std::size_t size, const PieceWalk* walks) {
  SlicedLanes sliced;
  for (int b = 0; b < 6; ++b) sliced.fill[b] = Lanes{} + (0 - uint64_t((HashInit >> b) & 1));
  std::size_t at[2] = {walks[0].from, walks[1].from}, next[2] = {};
  uint32_t* out[LaneCount] = {walks[0].out[0], walks[0].out[1], walks[1].out[0], walks[1].out[1]};
  for (;;) {
    Planes own[2] = {};
    uint64_t window[2] = {};
    std::size_t limit[2] = {};
    for (std::size_t w = 0; w < 2; ++w) {
      limit[w] = next[w] < walks[w].count ? walks[w].cuts[next[w]].end + 1 : walks[w].to;
      const std::size_t take = limit[w] - at[w] < BlockSize ? limit[w] - at[w] : BlockSize;
      if (take == 0) continue;
      planesAt<Ops>(bytes, size, at[w], own[w]);
      window[w] = ~uint64_t{0} >> (BlockSize - take);
      at[w] += take;
    }
    if ((window[0] | window[1]) == 0) break;
    LanePlanes planes;
    for (int b = 0; b < 6; ++b) planes.bits[b] = Lanes{own[0].bits[b], own[0].bits[b], own[1].bits[b], own[1].bits[b]};
    stepWindow<Ops>(sliced, planes, Lanes{window[0], window[0], window[1], window[1]});
    uint64_t restart[LaneCount] = {};
    for (std::size_t w = 0; w < 2; ++w) {
      if (next[w] == walks[w].count || at[w] != limit[w]) continue;
      const unsigned strings = walks[w].cuts[next[w]++].strings;
      for (std::size_t s = 0; s < 2; ++s) {
        if (((strings >> s) & 1) == 0) continue;
        *out[2 * w + s]++ = laneHash(sliced, 2 * w + s);
        restart[2 * w + s] = ~uint64_t{0};
      }
    }
    const Lanes reset = Lanes{restart[0], restart[1], restart[2], restart[3]};
    for (int b = 0; b < 6; ++b) {
      sliced.fill[b] = (sliced.fill[b] & ~reset) | (reset & (0 - uint64_t((HashInit >> b) & 1)));
    }
  }
  for (std::size_t lane = 0; lane < LaneCount; ++lane) *out[lane] = laneHash(sliced, lane);
}

// Bit i of the result is the XOR of bits 0 .. i of x.
template <typename Word>
[[gnu::always_inline]] inline Word shiftedRunningXor(Word x) {
  for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}

#if defined(__AVX2__) && defined(__VPCLMULQDQ__)
// A running XOR is a carry-less product with all ones; each 128-bit half
// multiplies one of its two lanes at a time.
[[gnu::always_inline]] inline Lanes carrylessRunningXor(Lanes x) {
  const __m256i ones = _mm256_set1_epi64x(-1);
  const __m256i even = _mm256_clmulepi64_epi128(reinterpret_cast<__m256i>(x), ones, 0x00);
  const __m256i odd = _mm256_clmulepi64_epi128(reinterpret_cast<__m256i>(x), ones, 0x01);
  return reinterpret_cast<Lanes>(_mm256_unpacklo_epi64(even, odd));
}
#endif

// The Ops of plain shifts and XORs, the planes with AVX2 or SSE2 where the
// build has them; the portable and the AVX2 kernel are this, built for each.
struct ShiftOps {
  [[gnu::always_inline]] static void planesOf(const unsigned char* block, Planes& planes) {
    planes = {};
#if defined(__AVX2__)
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    // After a shift by 7 - b, bit 7 of each byte (what movemask takes) is its bit b.
    const auto plane = [](__m256i lowShifted, __m256i highShifted) {
      return uint64_t(uint32_t(_mm256_movemask_epi8(lowShifted))) |
             uint64_t(uint32_t(_mm256_movemask_epi8(highShifted))) << 32;
    };
    planes.bits[0] = plane(_mm256_slli_epi16(low, 7), _mm256_slli_epi16(high, 7));
    planes.bits[1] = plane(_mm256_slli_epi16(low, 6), _mm256_slli_epi16(high, 6));
    planes.bits[2] = plane(_mm256_slli_epi16(low, 5), _mm256_slli_epi16(high, 5));
    planes.bits[3] = plane(_mm256_slli_epi16(low, 4), _mm256_slli_epi16(high, 4));
    planes.bits[4] = plane(_mm256_slli_epi16(low, 3), _mm256_slli_epi16(high, 3));
    planes.bits[5] = plane(_mm256_slli_epi16(low, 2), _mm256_slli_epi16(high, 2));
#elif defined(__SSE2__)
    for (std::size_t part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
      // After a shift by 7 - b, bit 7 of each byte (what movemask takes) is its bit b.
      const auto plane = [&](int b, __m128i shifted) {
        planes.bits[b] |= uint64_t(uint16_t(_mm_movemask_epi8(shifted))) << (16 * part);
      };
      plane(0, _mm_slli_epi16(bytes, 7));
      plane(1, _mm_slli_epi16(bytes, 6));
      plane(2, _mm_slli_epi16(bytes, 5));
      plane(3, _mm_slli_epi16(bytes, 4));
      plane(4, _mm_slli_epi16(bytes, 3));
      plane(5, _mm_slli_epi16(bytes, 2));
    }
#else
    for (std::size_t i = 0; i < BlockSize; ++i) {
      for (int b = 0; b < 6; ++b) planes.bits[b] |= uint64_t((block[i] >> b) & 1) << i;
    }
#endif
    planes.run0 = shiftedRunningXor(planes.bits[0]);
    planes.run1 = shiftedRunningXor((planes.run0 << 1) ^ planes.bits[1]);
  }

  [[gnu::always_inline]] static Lanes runningXor(Lanes x) { return shiftedRunningXor(x); }

  [[gnu::always_inline]] static Lanes parity(Lanes x) {
    for (int shift = 32; shift > 0; shift /= 2) x ^= x >> shift;
    return x & 1;
  }
};

}  // namespace
}  // namespace similarity
