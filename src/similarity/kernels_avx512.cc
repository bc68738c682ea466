// SPDX-License-Identifier: MIT
// The kernel set for AVX-512 with carry-less multiplication.
#include <immintrin.h>

#include "similarity/kernel_set.h"

namespace similarity {
namespace {

// A running XOR is a carry-less product with all ones, and a block's six
// planes are six byte tests of one 64-byte vector.
struct Avx512Ops {
  [[gnu::always_inline]] static uint64_t runningXor(uint64_t x) {
    return static_cast<uint64_t>(
        _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi64x(-1), 0)));
  }

  [[gnu::always_inline]] static void planesOf(const unsigned char* block, Planes& planes) {
    const __m512i bytes = _mm512_loadu_si512(block);
    for (int b = 0; b < 6; ++b) planes.bits[b] = _mm512_test_epi8_mask(bytes, _mm512_set1_epi8(char(1 << b)));
    planes.run0 = runningXor(planes.bits[0]);
    planes.run1 = runningXor((planes.run0 << 1) ^ planes.bits[1]);
  }

  [[gnu::always_inline]] static Lanes runningXor(Lanes x) { return carrylessRunningXor(x); }

  [[gnu::always_inline]] static Lanes parity(Lanes x) {
    return reinterpret_cast<Lanes>(_mm256_popcnt_epi64(reinterpret_cast<__m256i>(x))) & 1;
  }
};

}  // namespace

KernelSet avx512Kernels() { return kernelSetOf<Avx512Ops>("avx512"); }

}  // namespace similarity
