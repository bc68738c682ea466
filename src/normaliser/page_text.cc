// SPDX-License-Identifier: MIT
#include "normaliser/page_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace normaliser {
namespace {

// Owns one malloc block for a page: moves hand it on and leave the source empty, and room()
// regrows it by realloc.
constexpr size_t FirstRoom = 65536;

}  // namespace

PageText::PageText(std::string_view bytes) {
  if (bytes.empty()) return;
  bytes_ = static_cast<char*>(std::malloc(bytes.size()));
  if (bytes_ == nullptr) throw std::bad_alloc();
  std::memcpy(bytes_, bytes.data(), bytes.size());
  size_ = capacity_ = bytes.size();
}

PageText::PageText(PageText&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PageText& PageText::operator=(PageText&& other) noexcept {
  if (this != &other) {
    std::free(bytes_);
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PageText::~PageText() { std::free(bytes_); }

std::span<char> PageText::room() {
  if (size_ == capacity_) {
    // An empty page gets 65536 bytes at once, a full 65536 becomes 131072, and a full 10-byte copy
    // jumps to 65536.
    const size_t capacity = std::max(FirstRoom, 2 * capacity_);
    // Held apart from bytes_: a failed realloc leaves the old block allocated, and the destructor
    // must still free it.
    void* grown = std::realloc(bytes_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    bytes_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  return {bytes_ + size_, capacity_ - size_};
}

}  // namespace normaliser
