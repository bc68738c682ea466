// SPDX-License-Identifier: MIT
// The kernel set for AVX2 with carry-less multiplication of 256-bit vectors
// (processors that have it without AVX-512): the AVX2 set, with each running
// XOR of the piece hashes' planes one carry-less product in place of six
// shifts and six XORs, and the top plane's parity the top bit of one.
#include "similarity/kernel_set.h"

namespace similarity {
namespace {

struct CarrylessOps : ShiftOps {
  [[gnu::always_inline]] static Lanes runningXor(Lanes x) { return carrylessRunningXor(x); }
  [[gnu::always_inline]] static Lanes parity(Lanes x) { return carrylessRunningXor(x) >> 63; }
};

}  // namespace

KernelSet avx2ClmulKernels() { return kernelSetOf<CarrylessOps>("avx2clmul"); }

}  // namespace similarity
