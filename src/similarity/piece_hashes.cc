// SPDX-License-Identifier: MIT
#include "similarity/piece_hashes.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "similarity/ssdeep.h"

// The helpers below take and return AVX-sized vectors; they are always
// inlined, into each clone of advancePieceHashes, so the ABI of passing them
// is moot.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#pragma GCC diagnostic ignored "-Wpsabi"

namespace similarity {
namespace {

constexpr uint32_t PrimeLowBits = HashPrime & 63;  // 19: two cheap adds, no multiply
constexpr std::size_t BlockSize = 64;

[[gnu::always_inline]] inline uint32_t stepByte(uint32_t hash, uint8_t byte) { return (hash * PrimeLowBits) ^ byte; }

// Bit i of the result is the XOR of bits 0 .. i of x.
template <typename Word>
[[gnu::always_inline]] inline Word prefixXor(Word x) {
  for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}

constexpr uint64_t EveryOtherBit = 0x5555555555555555;  // prefixXor(~0)

// A 64-byte block as bit planes: bit i of bits[b] is bit b of byte i. The
// two lowest planes of a piece hash over the block follow from these alone
// (see stepBlock), so their running XORs are made once for every hash.
struct Planes {
  uint64_t bits[6];
  uint64_t run0;  // prefixXor(bits[0])
  uint64_t run1;  // prefixXor((run0 << 1) ^ bits[1])
};

[[gnu::always_inline]] inline Planes planesOf(const unsigned char* block) {
  Planes planes{};
#if defined(__SSE2__)
  for (int part = 0; part < 4; ++part) {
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
  planes.run0 = prefixXor(planes.bits[0]);
  planes.run1 = prefixXor((planes.run0 << 1) ^ planes.bits[1]);
  return planes;
}

// Four piece hashes side by side, one in each lane: their planes take the
// same operations, one vector instruction for all four (two without AVX2).
using Lanes = uint64_t __attribute__((vector_size(32)));
constexpr std::size_t LaneCount = 4;

[[gnu::always_inline]] inline Lanes majority(Lanes a, Lanes b, Lanes c) { return (a & b) | (c & (a ^ b)); }

// The low 6 bits of two piece hashes, one vector per bit, each lane all
// ones or all zeros, so that a block's planes of different bits depend on
// one another only through the bits they need.
struct SlicedLanes {
  Lanes fill[6];
};

[[gnu::always_inline]] inline void slice(SlicedLanes& sliced, const uint32_t (&hashes)[LaneCount]) {
  for (int b = 0; b < 6; ++b) {
    Lanes fill = {};
    for (std::size_t lane = 0; lane < LaneCount; ++lane) fill[lane] = 0 - uint64_t((hashes[lane] >> b) & 1);
    sliced.fill[b] = fill;
  }
}

[[gnu::always_inline]] inline void unslice(const SlicedLanes& sliced, uint32_t (&hashes)[LaneCount]) {
  for (std::size_t lane = 0; lane < LaneCount; ++lane) {
    hashes[lane] = 0;
    for (int b = 0; b < 6; ++b) hashes[lane] |= static_cast<uint32_t>(sliced.fill[b][lane] & 1) << b;
  }
}

[[gnu::always_inline]] inline Lanes broadcastTop(Lanes word) { return 0 - (word >> 63); }

// Bit 0 of each lane becomes the parity of the lane.
[[gnu::always_inline]] inline Lanes parity(Lanes x) {
  for (int shift = 32; shift > 0; shift /= 2) x ^= x >> shift;
  return x & 1;
}

// A piece hash over the 64 bytes of a block, 64 positions at a time.
// hash x 19 is a sum of shifted copies of the hash, so bit b of it is bit b
// of the hash XOR a function g_b of the bits below b (the carries):
//   g0 = 0, g1 = h0, g2 = h1 ^ k2, g3 = h2 ^ k3, g4 = h3 ^ k4 ^ h0,
//   g5 = h4 ^ k5 ^ h1 ^ (h0 & (h4 ^ h3 ^ k4)),
// with k2 = h1 & h0 and k(b+1) = majority(hb, h(b-1), kb), the carries of
// hash + 2 x hash. So bit b after byte i is bit b before the block XOR the
// running XOR over bytes 0 .. i of (byte bit b ^ g_b of the hash before that
// byte): once the planes below b are known for all 64 positions, plane b is
// one running XOR. Planes 0 and 1 are linear in the hash before the block.
[[gnu::always_inline]] inline void stepBlock(SlicedLanes& hash, const Planes& c) {
  Lanes* fill = hash.fill;
  const auto before = [](Lanes after, Lanes fill) { return (after << 1) | (fill & 1); };
  const Lanes after0 = c.run0 ^ fill[0];
  const Lanes after1 = c.run1 ^ (fill[0] & EveryOtherBit) ^ fill[1];
  const Lanes h0 = before(after0, fill[0]), h1 = before(after1, fill[1]);
  const Lanes k2 = h1 & h0;
  const Lanes after2 = prefixXor(h1 ^ k2 ^ c.bits[2]) ^ fill[2];
  const Lanes h2 = before(after2, fill[2]);
  const Lanes k3 = majority(h2, h1, k2);
  const Lanes after3 = prefixXor(h2 ^ k3 ^ c.bits[3]) ^ fill[3];
  const Lanes h3 = before(after3, fill[3]);
  const Lanes k4 = majority(h3, h2, k3);
  const Lanes after4 = prefixXor(h3 ^ k4 ^ h0 ^ c.bits[4]) ^ fill[4];
  const Lanes h4 = before(after4, fill[4]);
  const Lanes k5 = majority(h4, h3, k4);
  const Lanes g5 = h4 ^ k5 ^ h1 ^ (h0 & (h4 ^ h3 ^ k4));
  // Only the last position of the top plane is wanted: the parity of its terms.
  fill[5] ^= 0 - parity(g5 ^ c.bits[5]);
  fill[0] = broadcastTop(after0);
  fill[1] = broadcastTop(after1);
  fill[2] = broadcastTop(after2);
  fill[3] = broadcastTop(after3);
  fill[4] = broadcastTop(after4);
}

}  // namespace

[[gnu::target_clones("avx2", "default")]] void advancePieceHashes(std::span<uint32_t* const> hashes,
                                                                   const unsigned char* bytes, std::size_t size) {
  // The planes of a run of blocks are made once; each hash then runs over
  // them with its six words in registers.
  constexpr std::size_t RunBlocks = 16;
  std::array<Planes, RunBlocks> planes;
  std::size_t i = 0;
  while (i + BlockSize <= size) {
    const std::size_t blocks = std::min(RunBlocks, (size - i) / BlockSize);
    for (std::size_t k = 0; k < blocks; ++k) planes[k] = planesOf(bytes + i + k * BlockSize);
    for (std::size_t h = 0; h < hashes.size(); h += LaneCount) {
      const std::size_t used = std::min(LaneCount, hashes.size() - h);
      uint32_t group[LaneCount] = {};
      for (std::size_t lane = 0; lane < used; ++lane) group[lane] = *hashes[h + lane];
      SlicedLanes sliced;
      slice(sliced, group);
      for (std::size_t k = 0; k < blocks; ++k) stepBlock(sliced, planes[k]);
      unslice(sliced, group);
      for (std::size_t lane = 0; lane < used; ++lane) *hashes[h + lane] = group[lane];
    }
    i += blocks * BlockSize;
  }
  for (uint32_t* hash : hashes) {
    uint32_t h = *hash;
    for (std::size_t k = i; k < size; ++k) h = stepByte(h, bytes[k]);
    *hash = h;
  }
}

}  // namespace similarity
