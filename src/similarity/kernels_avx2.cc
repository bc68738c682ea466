// SPDX-License-Identifier: MIT
// The kernel set for AVX2: four piece-hash lanes and the filter's 32 positions in one vector instruction each.
#include "similarity/kernels.h"
#include "similarity/piece_hash_kernel.h"
#include "similarity/trigger_filter_kernel.h"

namespace similarity {
namespace {

void advance(uint32_t* const* hashes, std::size_t hashCount, const unsigned char* bytes, std::size_t size) {
  advanceInPlanes<ShiftOps>(hashes, hashCount, bytes, size);
}

std::size_t filter(const unsigned char* newest, std::size_t count, uint8_t lowMask, uint32_t& hits) {
  return filterBlocks(newest, count, lowMask, hits);
}

}  // namespace

KernelSet avx2Kernels() { return {"avx2", false, advance, filter}; }

}  // namespace similarity
