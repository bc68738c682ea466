// SPDX-License-Identifier: MIT
#include "normaliser/arena.h"

#include <algorithm>

namespace normaliser {
namespace {

// Blocks grow geometrically up to this size: a small page costs one small
// block, a huge one a few thousand calls to the allocator.
constexpr std::size_t MaxBlockSize = std::size_t{1} << 20;

}  // namespace

void* Arena::allocateInNewBlock(std::size_t size) {
  const std::size_t blockSize = std::max(nextBlockSize_, size);
  nextBlockSize_ = std::min(2 * nextBlockSize_, MaxBlockSize);
  // Not value-initialised: nodes are constructed into it. New blocks are
  // aligned for any node.
  blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize));
  free_ = blocks_.back().get() + size;
  left_ = blockSize - size;
  return blocks_.back().get();
}

}  // namespace normaliser
