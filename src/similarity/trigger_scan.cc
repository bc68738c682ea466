// SPDX-License-Identifier: MIT
#include "similarity/trigger_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace similarity {
namespace {

constexpr std::size_t History = 6;  // bytes before a position that its sum reads

// newest points at the position's byte; the 6 before it are readable.
uint32_t rollingSumAt(const unsigned char* newest) {
  uint32_t weighted = 0, mixed = 0;
  for (uint32_t j = 0; j <= History; ++j) {
    weighted += (8 - j) * newest[-static_cast<std::ptrdiff_t>(j)];
    mixed ^= static_cast<uint32_t>(newest[-static_cast<std::ptrdiff_t>(j)]) << (5 * j);
  }
  return weighted + mixed;
}

// By multiplying with the inverse of 3 modulo 2^64: the multiples of 3 map
// into the lowest third. 64 bits, because the sum plus one reaches 2^32.
bool isMultipleOf3(uint64_t n) {
  return n * 0xAAAAAAAAAAAAAAABull <= std::numeric_limits<uint64_t>::max() / 3;
}

using Lanes = uint8_t __attribute__((vector_size(32)));
constexpr std::size_t LaneCount = sizeof(Lanes);

// The first of the blocks of 32 positions from newest on (count of them)
// that holds a position whose rolling sum plus one has its low bits under
// lowMask all zero; count if none. The low 8 bits of a sum need only byte
// arithmetic, so a vector holds 32 positions: the weighted part is the sum
// of the running sums S_k = byte 0 + .. + byte k back (k = 0 .. 6) plus S_6,
// and of the shifted bytes only the newest two reach the low 8 bits.
// hits gets one bit per position of that block.
[[gnu::target_clones("avx2", "default")]] std::size_t firstCandidateBlock(const unsigned char* newest,
                                                                          std::size_t count, uint8_t lowMask,
                                                                          uint32_t& hits) {
  for (std::size_t block = 0; block < count; ++block) {
    const unsigned char* at = newest + block * LaneCount;
    Lanes c0, c1, c2, c3, c4, c5, c6;  // the bytes 0 .. 6 positions back
    std::memcpy(&c0, at, sizeof c0);
    std::memcpy(&c1, at - 1, sizeof c1);
    std::memcpy(&c2, at - 2, sizeof c2);
    std::memcpy(&c3, at - 3, sizeof c3);
    std::memcpy(&c4, at - 4, sizeof c4);
    std::memcpy(&c5, at - 5, sizeof c5);
    std::memcpy(&c6, at - 6, sizeof c6);
    Lanes running = c0, weighted = c0;
    for (const Lanes& older : {c1, c2, c3, c4, c5, c6}) {
      running += older;
      weighted += running;
    }
    const Lanes next = weighted + running + (c0 ^ (c1 << 5)) + 1;
    const auto hit = (next & lowMask) == 0;
    uint64_t words[sizeof hit / sizeof(uint64_t)];
    std::memcpy(words, &hit, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) == 0) continue;
    hits = 0;
    for (int w = 0; w < 4; ++w) {
      // One bit from each byte, gathered into the top byte by the multiply.
      const uint64_t gathered = ((words[w] & 0x0101010101010101) * 0x0102040810204080) >> 56;
      hits |= static_cast<uint32_t>(gathered) << (8 * w);
    }
    return block;
  }
  return count;
}

// Below this level so many positions pass the low-bit test that testing each
// position at once is cheaper.
constexpr std::size_t VectorLevel = 1;

}  // namespace

void TriggerScan::start(const unsigned char* bytes, std::size_t size) {
  bytes_ = bytes;
  size_ = size;
  std::memcpy(joint_, window_ + 1, History);
  std::memcpy(joint_ + History, bytes, std::min(size, History));
}

const unsigned char* TriggerScan::newest(std::size_t position) const {
  return position >= History ? bytes_ + position : joint_ + History + position;
}

bool TriggerScan::isTriggerAt(std::size_t position, std::size_t level) const {
  const uint64_t next = uint64_t{rollingSumAt(newest(position))} + 1;
  return (next & ((uint64_t{1} << level) - 1)) == 0 && isMultipleOf3(next);
}

std::size_t TriggerScan::find(std::size_t from, std::size_t level) const {
  std::size_t i = from;
  for (; i < std::min(size_, History); ++i) {
    if (isTriggerAt(i, level)) return i;
  }
  if (level >= VectorLevel) {
    const auto lowMask = static_cast<uint8_t>((1u << std::min(level, std::size_t{8})) - 1);
    while (i + LaneCount <= size_) {
      uint32_t hits = 0;
      i += LaneCount * firstCandidateBlock(bytes_ + i, (size_ - i) / LaneCount, lowMask, hits);
      if (i + LaneCount > size_) break;
      for (; hits != 0; hits &= hits - 1) {
        const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(hits));
        if (isTriggerAt(k, level)) return k;
      }
      i += LaneCount;
    }
  }
  for (; i < size_; ++i) {
    if (isTriggerAt(i, level)) return i;
  }
  return size_;
}

std::size_t TriggerScan::levelAt(std::size_t position) const {
  return static_cast<std::size_t>(std::countr_zero(uint64_t{rollingSumAt(newest(position))} + 1));
}

void TriggerScan::finish() {
  if (size_ >= sizeof window_) {
    std::memcpy(window_, bytes_ + size_ - sizeof window_, sizeof window_);
  } else {
    std::memmove(window_, window_ + size_, sizeof window_ - size_);
    std::memcpy(window_ + sizeof window_ - size_, bytes_, size_);
  }
}

uint32_t TriggerScan::endSum() const { return rollingSumAt(window_ + History); }

}  // namespace similarity
