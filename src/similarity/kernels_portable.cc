// SPDX-License-Identifier: MIT
// The kernel set of the compiler's default instructions (SSE2 on x86-64).
#include "similarity/kernel_set.h"

namespace similarity {

KernelSet portableKernels() { return kernelSetOf<ShiftOps>("portable"); }

}  // namespace similarity
