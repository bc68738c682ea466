// SPDX-License-Identifier: MIT
// Storage for the nodes of one tree: carved from large blocks, freed all at
// once when the arena dies. Nodes must be trivially destructible, since no
// destructor is ever run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace normaliser {

class Arena {
 public:
  Arena() = default;
  // A moved-from arena is empty: it hands out no room of the blocks it gave
  // away.
  Arena(Arena&& other) noexcept
      : blocks_(std::move(other.blocks_)),
        free_(std::exchange(other.free_, nullptr)),
        left_(std::exchange(other.left_, 0)),
        nextBlockSize_(other.nextBlockSize_),
        allocated_(other.allocated_) {}
  Arena& operator=(Arena&&) = delete;

  template <class T, class... Args>
  T* create(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  // size bytes aligned to align (at most alignof(std::max_align_t)); valid
  // until the arena dies.
  void* allocate(std::size_t size, std::size_t align) {
    const std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(free_) % align) % align;
    if (pad + size > left_) return allocateInNewBlock(size);
    void* p = free_ + pad;
    free_ += pad + size;
    left_ -= pad + size;
    return p;
  }

 private:
  void* allocateInNewBlock(std::size_t size);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* free_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextBlockSize_ = 4096;
  std::size_t allocated_ = 0;  // the blocks' sizes, summed
};

}  // namespace normaliser
