// SPDX-License-Identifier: MIT
#include "normaliser/arena.h"

#include <algorithm>

namespace normaliser {
namespace {

// Blocks grow geometrically up to MaxBlockSize: a small page costs one small
// block, and blocks of that size are reused from page to page by the
// allocator. Past LargeTreeSize the blocks are HugeBlockSize: blocks that
// large come from the system itself on common allocators and go back to it
// when the tree is freed, so a large page's tree leaves no memory behind for
// the rest of the run. Room of a block that is never written costs no memory.
constexpr std::size_t MaxBlockSize = std::size_t{1} << 20;
constexpr std::size_t LargeTreeSize = std::size_t{32} << 20;
constexpr std::size_t HugeBlockSize = std::size_t{64} << 20;

}  // namespace

void* Arena::allocateInNewBlock(std::size_t size) {
  const std::size_t blockSize = std::max(nextBlockSize_, size);
  allocated_ += blockSize;
  nextBlockSize_ = allocated_ < LargeTreeSize ? std::min(2 * nextBlockSize_, MaxBlockSize) : HugeBlockSize;
  // Not value-initialised: nodes are constructed into it. New blocks are
  // aligned for any node.
  blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize));
  free_ = blocks_.back().get() + size;
  left_ = blockSize - size;
  return blocks_.back().get();
}

}  // namespace normaliser
