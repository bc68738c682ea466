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

using Lanes = uint16_t __attribute__((vector_size(32)));
using Bytes = uint8_t __attribute__((vector_size(16)));
constexpr std::size_t LaneCount = 16;

Bytes load(const unsigned char* at) {
  Bytes bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// The low 16 bits of the rolling sums at positions newest .. newest + 15:
// enough to rule out every position whose sum plus one is not a multiple of
// 2^min(level, 16), which is nearly every position once the level is not tiny.
bool anyCandidate(const unsigned char* newest, uint16_t lowMask) {
  const Lanes c0 = __builtin_convertvector(load(newest), Lanes);
  const Lanes c1 = __builtin_convertvector(load(newest - 1), Lanes);
  const Lanes c2 = __builtin_convertvector(load(newest - 2), Lanes);
  const Lanes c3 = __builtin_convertvector(load(newest - 3), Lanes);
  const Lanes c4 = __builtin_convertvector(load(newest - 4), Lanes);
  const Lanes c5 = __builtin_convertvector(load(newest - 5), Lanes);
  const Lanes c6 = __builtin_convertvector(load(newest - 6), Lanes);
  const Lanes weighted = 8 * c0 + 7 * c1 + 6 * c2 + 5 * c3 + 4 * c4 + 3 * c5 + 2 * c6;
  // Bytes 4 .. 6 back are shifted by 20 bits or more: out of the low 16.
  const Lanes mixed = c0 ^ (c1 << 5) ^ (c2 << 10) ^ (c3 << 15);
  const Lanes next = weighted + mixed + 1;
  const auto hit = (next & lowMask) == 0;
  uint64_t words[sizeof hit / sizeof(uint64_t)];
  std::memcpy(words, &hit, sizeof words);
  uint64_t any = 0;
  for (const uint64_t word : words) any |= word;
  return any != 0;
}

// Below this level so many positions pass the low-bit test that testing each
// position at once is cheaper.
constexpr int VectorLevel = 3;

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

bool TriggerScan::isTriggerAt(std::size_t position, int level) const {
  const uint64_t next = uint64_t{rollingSumAt(newest(position))} + 1;
  return (next & ((uint64_t{1} << level) - 1)) == 0 && isMultipleOf3(next);
}

std::size_t TriggerScan::find(std::size_t from, int level) const {
  std::size_t i = from;
  for (; i < std::min(size_, History); ++i) {
    if (isTriggerAt(i, level)) return i;
  }
  if (level >= VectorLevel) {
    const auto lowMask = static_cast<uint16_t>((1u << std::min(level, 16)) - 1);
    for (; i + LaneCount <= size_; i += LaneCount) {
      if (!anyCandidate(bytes_ + i, lowMask)) continue;
      for (std::size_t k = i; k < i + LaneCount; ++k) {
        if (isTriggerAt(k, level)) return k;
      }
    }
  }
  for (; i < size_; ++i) {
    if (isTriggerAt(i, level)) return i;
  }
  return size_;
}

int TriggerScan::levelAt(std::size_t position) const {
  return std::countr_zero(uint64_t{rollingSumAt(newest(position))} + 1);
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
