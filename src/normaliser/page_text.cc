// SPDX-License-Identifier: MIT
#include "normaliser/page_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "normaliser/huge_pages.h"

namespace normaliser {
namespace {

constexpr size_t FirstRoom = 65536;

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
  if (bytes_ != nullptr) freeRegion(bytes_, capacity_);
}

std::span<char> PageText::room() {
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
    release();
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
