// SPDX-License-Identifier: MIT
#include "normaliser/page_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "normaliser/huge_pages.h"

namespace normaliser {
namespace {

// Owns one malloc block for a page: moves hand it on and leave the source empty, and room()
// regrows it by realloc.
constexpr size_t FirstRoom = 65536;

// The room of a page done with, kept for the next page's read: a run reads
// page after page, and room reused is neither faulted in and zeroed by the
// kernel nor grown and copied again. Only room up to KeptRoom is kept, so
// that a very large page costs its memory only while it is at hand.
constexpr size_t KeptRoom = size_t{16} << 20;

struct Room {
  char* bytes = nullptr;
  size_t capacity = 0;
};

std::mutex spareMutex;
Room spare;

Room takeSpare() {
  const std::lock_guard lock(spareMutex);
  return std::exchange(spare, Room{});
}

// Keeps the larger of room and the spare, when it is not too large to keep,
// and frees the other.
void keepOrFree(Room room) {
  if (room.capacity <= KeptRoom) {
    const std::lock_guard lock(spareMutex);
    if (room.capacity > spare.capacity) std::swap(room, spare);
  }
  if (room.bytes != nullptr) freeRegion(room.bytes, room.capacity);
}

}  // namespace

PageText::PageText(std::string_view bytes) {
  if (bytes.empty()) return;
  bytes_ = allocateRegion(bytes.size());
  std::memcpy(bytes_, bytes.data(), bytes.size());
  size_ = capacity_ = bytes.size();
}

PageText::PageText(PageText&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PageText& PageText::operator=(PageText&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PageText::~PageText() { release(); }

void PageText::release() {
  if (bytes_ != nullptr) keepOrFree({bytes_, capacity_});
}

std::span<char> PageText::room() {
  if (bytes_ == nullptr) {
    const Room kept = takeSpare();
    bytes_ = kept.bytes;
    capacity_ = kept.capacity;
  }
  if (size_ == capacity_) grow(std::max(FirstRoom, 2 * capacity_));
  return {bytes_ + size_, capacity_ - size_};
}

void PageText::grow(size_t capacity) {
  if (capacity < HugePageSize) {
    void* grown = std::realloc(bytes_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    bytes_ = static_cast<char*>(grown);
  } else if (capacity_ < HugePageSize) {
    // Into a mapping of its own: the one copy, of less than a huge page.
    char* grown = allocateRegion(capacity);
    if (size_ > 0) std::memcpy(grown, bytes_, size_);
    std::free(bytes_);  // not kept: the page has outgrown it
    bytes_ = grown;
  } else {
    // Moved by remapping its pages, never by copying them; the advice
    // goes with the region.
    void* grown = ::mremap(bytes_, capacity_, capacity, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) throw std::bad_alloc();
    bytes_ = static_cast<char*>(grown);
  }
  capacity_ = capacity;
}

}  // namespace normaliser
