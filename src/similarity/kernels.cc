// SPDX-License-Identifier: MIT
#include "similarity/kernels.h"

#include <vector>

namespace similarity {
namespace {

// Lists the compiled kernel sets once, marking which of them this processor runs, and picks the
// first that does; the entry points below keep that set's function pointers from their first call
// on. The order of the pushes is the order of preference.
std::vector<KernelSet> compiledSets() {
  std::vector<KernelSet> sets;
#if defined(PAGEWATCH_AVX512_KERNELS)
  KernelSet avx512 = avx512Kernels();
  // One absent feature rules out the whole set; avx512vl is among them because parity() counts
  // bits in 256-bit vectors.
  avx512.runsHere = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("avx512vpopcntdq") && __builtin_cpu_supports("vpclmulqdq") &&
                    __builtin_cpu_supports("pclmul");
  sets.push_back(avx512);
#endif
#if defined(PAGEWATCH_AVX2_CLMUL_KERNELS)
  KernelSet avx2Clmul = avx2ClmulKernels();
  avx2Clmul.runsHere = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
  sets.push_back(avx2Clmul);
#endif
#if defined(PAGEWATCH_AVX2_KERNELS)
  KernelSet avx2 = avx2Kernels();
  avx2.runsHere = __builtin_cpu_supports("avx2");
  sets.push_back(avx2);
#endif
  KernelSet portable = portableKernels();
  portable.runsHere = true;
  sets.push_back(portable);
  return sets;
}

}  // namespace

std::span<const KernelSet> kernelSets() {
  static const std::vector<KernelSet> sets = compiledSets();
  return sets;
}

const KernelSet& chosenKernels() {
  // Without the explicit return type the lambda would return a copy, not a reference into the
  // static list.
  static const KernelSet& chosen = []() -> const KernelSet& {
    for (const KernelSet& set : kernelSets()) {
      if (set.runsHere) return set;
    }
    return kernelSets().back();
  }();
  return chosen;
}

void advancePieceHashes(std::span<uint32_t* const> hashes, const unsigned char* bytes, std::size_t size) {
  static const AdvancePieceHashes advance = chosenKernels().advancePieceHashes;
  advance(hashes.data(), hashes.size(), bytes, size);
}

// The array reference holds callers to exactly two walks, which the kernel's plain pointer cannot
// check.
void hashWalks(const unsigned char* bytes, std::size_t size, const PieceWalk (&walks)[2]) {
  static const HashWalks hash = chosenKernels().hashWalks;
  hash(bytes, size, walks);
}

}  // namespace similarity
