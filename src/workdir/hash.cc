// SPDX-License-Identifier: MIT
#include "workdir/hash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pagewatch::workdir {
namespace {

// Read little-end first whatever the machine, so a hash (in a file name)
// is the same everywhere.
uint64_t wordAt(const char* bytes) {
  uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The last mixing of the lanes, one to one: each multiplier is odd, and
// each shift keeps the high half.
uint64_t mix(uint64_t h) {
  h *= 0x9e3779b97f4a7c15ULL;
  h ^= h >> 32;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 29);
}

}  // namespace

uint64_t hashBytes(std::string_view bytes, uint64_t seed) {
  // Eight bytes a step, as a snapshot is hashed on every build.
  constexpr uint64_t prime = 0x100000001b3ULL;
  uint64_t h = seed ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    h = (h ^ wordAt(bytes.data() + i)) * prime;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<uint8_t>(bytes[i])) * prime;
  return h ^ (h >> 32);
}

std::string hexDigest(uint64_t hash) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string digits(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[static_cast<size_t>(i)] = hex[hash & 15];
  return digits;
}

// A lane's step: one to one in the lane and in the word; the shift brings
// the high half down before the multiplication spreads every bit upward.
// The lanes are held apart from the bytes, which may alias them.
void ContentHash::steps(const char* blocks, size_t count) {
  std::array<uint64_t, 4> lanes = lanes_;
  for (; count > 0; --count, blocks += Block) {
    for (size_t lane = 0; lane < lanes.size(); ++lane) {
      const uint64_t x = lanes[lane] ^ wordAt(blocks + 8 * lane);
      lanes[lane] = (x ^ (x >> 32)) * 0x9e3779b97f4a7c15ULL;
    }
  }
  lanes_ = lanes;
}

void ContentHash::add(std::string_view bytes) {
  size_ += bytes.size();
  if (pendingSize_ > 0) {
    const size_t n = std::min(Block - pendingSize_, bytes.size());
    std::copy_n(bytes.begin(), n, pending_.begin() + static_cast<ptrdiff_t>(pendingSize_));
    pendingSize_ += n;
    bytes.remove_prefix(n);
    if (pendingSize_ < Block) return;
    steps(pending_.data(), 1);
    pendingSize_ = 0;
  }
  const size_t whole = bytes.size() / Block;
  steps(bytes.data(), whole);
  bytes.remove_prefix(whole * Block);
  std::copy(bytes.begin(), bytes.end(), pending_.begin());
  pendingSize_ = bytes.size();
}

uint64_t ContentHash::value() const {
  ContentHash last = *this;
  if (pendingSize_ > 0) {
    // Filled with zeros, told from a block that holds them by the size.
    std::fill(last.pending_.begin() + static_cast<ptrdiff_t>(pendingSize_), last.pending_.end(), 0);
    last.steps(last.pending_.data(), 1);
  }
  uint64_t h = mix(size_);
  for (const uint64_t lane : last.lanes_) h = mix(h ^ lane);
  return h;
}

uint64_t contentHash(std::string_view bytes) {
  ContentHash hash;
  hash.add(bytes);
  return hash.value();
}

}  // namespace pagewatch::workdir
