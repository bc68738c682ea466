// SPDX-License-Identifier: MIT
// Memory for a large page and its tree, backed by huge pages where the
// kernel grants them (transparent huge pages in madvise mode): a 100 MB page
// and its tree would otherwise fault in 4 KiB at a time, tens of thousands
// of times, about a tenth of their run. Smaller regions come from malloc,
// which reuses them from page to page without a fault.
#pragma once

#include <cstddef>
#include <vector>

namespace normaliser {

// Regions of at least this size are mappings of their own.
inline constexpr size_t HugePageSize = size_t{2} << 20;

// size bytes (not 0): below HugePageSize from malloc, otherwise a fresh
// anonymous mapping advised to be backed by huge pages as it is touched.
// Throws std::bad_alloc when they cannot be had. The advice covers the
// whole mapping, so it stays one region that mremap can grow.
char* allocateRegion(size_t size);

// Frees what allocateRegion(size) gave.
void freeRegion(char* region, size_t size);

// Chunks of one size, carved from regions that double in size: a small
// tree costs one chunk's room, a large one a few dozen mappings in huge
// pages. Every chunk lives until the slabs are destroyed.
class ChunkSlabs {
 public:
  ChunkSlabs() = default;
  ChunkSlabs(ChunkSlabs&& other) noexcept;
  ChunkSlabs& operator=(ChunkSlabs&& other) noexcept;
  ChunkSlabs(const ChunkSlabs&) = delete;
  ChunkSlabs& operator=(const ChunkSlabs&) = delete;
  ~ChunkSlabs();

  // Room of chunkBytes, the same on every call, aligned as malloc aligns
  // when chunkBytes is a multiple of that alignment.
  char* chunk(size_t chunkBytes);

 private:
  struct Slab {
    char* data;
    size_t size;
  };

  void release();

  std::vector<Slab> slabs_;
  size_t used_ = 0;   // bytes handed out of the last slab
  size_t total_ = 0;  // bytes of every slab
};

}  // namespace normaliser
