// SPDX-License-Identifier: MIT
#include "similarity/piece_hashes.h"

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "similarity/piece_hash_kernel.h"
#if defined(PAGEWATCH_AVX512_KERNEL)
#include "similarity/piece_hashes_avx512.h"
#endif

namespace similarity {
namespace {

// Bit i of the result is the XOR of bits 0 .. i of x.
template <typename Word>
[[gnu::always_inline]] inline Word shiftedRunningXor(Word x) {
  for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}

// Plain shifts and XORs; the planes with SSE2 where there is SSE2.
struct PortableOps {
  [[gnu::always_inline]] static void planesOf(const unsigned char* block, Planes& planes) {
    planes = {};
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
    planes.run0 = shiftedRunningXor(planes.bits[0]);
    planes.run1 = shiftedRunningXor((planes.run0 << 1) ^ planes.bits[1]);
  }

  [[gnu::always_inline]] static Lanes runningXor(Lanes x) { return shiftedRunningXor(x); }

  [[gnu::always_inline]] static Lanes parity(Lanes x) {
    for (int shift = 32; shift > 0; shift /= 2) x ^= x >> shift;
    return x & 1;
  }
};

// Four lanes are one vector instruction with AVX2, two without.
[[gnu::target_clones("avx2", "default")]] void advancePortable(uint32_t* const* hashes, std::size_t hashCount,
                                                               const unsigned char* bytes, std::size_t size) {
  advanceInPlanes<PortableOps>(hashes, hashCount, bytes, size);
}

std::vector<PieceHashKernel> kernelsOfThisMachine() {
  std::vector<PieceHashKernel> kernels;
#if defined(PAGEWATCH_AVX512_KERNEL)
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512vpopcntdq") && __builtin_cpu_supports("vpclmulqdq") &&
      __builtin_cpu_supports("pclmul")) {
    kernels.push_back({"avx512", advancePieceHashesAvx512});
  }
#endif
  kernels.push_back({"portable", advancePortable});
  return kernels;
}

}  // namespace

std::span<const PieceHashKernel> pieceHashKernels() {
  static const std::vector<PieceHashKernel> kernels = kernelsOfThisMachine();
  return kernels;
}

void advancePieceHashes(std::span<uint32_t* const> hashes, const unsigned char* bytes, std::size_t size) {
  static const auto advance = pieceHashKernels().front().advance;
  advance(hashes.data(), hashes.size(), bytes, size);
}

}  // namespace similarity
