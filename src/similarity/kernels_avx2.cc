// SPDX-License-Identifier: MIT
// The kernel set for AVX2: the portable code built with AVX2, which makes
// four piece-hash lanes, and the trigger filter's 32 positions, one vector
// instruction each.
#include "similarity/kernel_set.h"

namespace similarity {

KernelSet avx2Kernels() { return kernelSetOf<ShiftOps>("avx2"); }

}  // namespace similarity
