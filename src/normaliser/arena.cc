#include "normaliser/arena.h"

#include <algorithm>
#include <cstdint>

namespace normaliser {
namespace {

// Blocks grow geometrically up to this size: a small page costs one small
// block, a huge one a few thousand calls to the allocator.
constexpr std::size_t maxBlockSize = std::size_t{1} << 20;

}  // namespace

void* arena::allocate(std::size_t size, std::size_t align) {
  std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(free_) % align) % align;
  if (free_ == nullptr || pad + size > left_) {
    const std::size_t blockSize = std::max(nextBlockSize_, size);
    nextBlockSize_ = std::min(2 * nextBlockSize_, maxBlockSize);
    // Not value-initialised: nodes are constructed into it.
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize));
    free_ = blocks_.back().get();
    left_ = blockSize;
    pad = 0;
  }
  void* p = free_ + pad;
  free_ += pad + size;
  left_ -= pad + size;
  return p;
}

}  // namespace normaliser
