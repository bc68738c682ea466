// SPDX-License-Identifier: MIT
#include "normaliser/huge_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace normaliser {

char* allocateRegion(size_t size) {
  if (size < HugePageSize) {
    void* region = std::malloc(size);
    if (region == nullptr) throw std::bad_alloc();
    return static_cast<char*>(region);
  }
  void* region = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
  ::madvise(region, size, MADV_HUGEPAGE);  // a hint: a kernel without it maps small pages
  return static_cast<char*>(region);
}

// The size must be the one allocateRegion was given, as it alone tells malloc's room from a
// mapping: one byte under 2 MiB goes to free, 2 MiB itself to munmap.
void freeRegion(char* region, size_t size) {
  if (size < HugePageSize) return std::free(region);
  ::munmap(region, size);
}

// The counts are zeroed along with the list, so an emptied other can hand out chunks again,
// starting with a slab of one chunk.
ChunkSlabs::ChunkSlabs(ChunkSlabs&& other) noexcept
    : slabs_(std::move(other.slabs_)), used_(std::exchange(other.used_, 0)), total_(std::exchange(other.total_, 0)) {
  other.slabs_.clear();
}

ChunkSlabs& ChunkSlabs::operator=(ChunkSlabs&& other) noexcept {
  if (this != &other) {
    // Frees the regions held so far, as assigning the vector would drop only their pointers.
    release();
    slabs_ = std::move(other.slabs_);
    other.slabs_.clear();
    used_ = std::exchange(other.used_, 0);
    total_ = std::exchange(other.total_, 0);
  }
  return *this;
}

ChunkSlabs::~ChunkSlabs() { release(); }

void ChunkSlabs::release() {
  for (const Slab& slab : slabs_) freeRegion(slab.data, slab.size);
}

// Chunks of c bytes get slabs of c, c, 2c, 4c and so on.
char* ChunkSlabs::chunk(size_t chunkBytes) {
  if (slabs_.empty() || slabs_.back().size - used_ < chunkBytes) {
    // As large as all before it: the number of mappings grows with the
    // logarithm of the tree.
    const size_t size = std::max(chunkBytes, total_);
    // Reserved first, so push_back cannot throw and lose the region just allocated.
    slabs_.reserve(slabs_.size() + 1);
    slabs_.push_back({allocateRegion(size), size});
    total_ += size;
    used_ = 0;
  }
  char* room = slabs_.back().data + used_;
  used_ += chunkBytes;
  return room;
}

}  // namespace normaliser
