// SPDX-License-Identifier: MIT
#include "similarity/trigger_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "similarity/kernels.h"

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
bool isMultipleOf3(uint64_t n) { return n * 0xAAAAAAAAAAAAAAABull <= std::numeric_limits<uint64_t>::max() / 3; }

constexpr std::size_t LaneCount = 32;  // positions a trigger filter block tests

// Below this level so many positions pass the low-bit test that testing each
// position at once is cheaper.
constexpr std::size_t VectorLevel = 1;

}  // namespace

void TriggerScan::start(const unsigned char* bytes, std::size_t size) {
  bytes_ = bytes;
  size_ = size;
  maskedCount_ = 0;
  foundAt_ = NotFound;
  std::memcpy(joint_, window_ + 1, History);
  std::memcpy(joint_ + History, bytes, std::min(size, History));
}

const unsigned char* TriggerScan::newest(std::size_t position) const {
  return position >= History ? bytes_ + position : joint_ + History + position;
}

// A trigger point's sum is kept for levelAt(), which is asked next.
bool TriggerScan::isTriggerAt(std::size_t position, std::size_t level) {
  const uint64_t next = uint64_t{rollingSumAt(newest(position))} + 1;
  if ((next & ((uint64_t{1} << level) - 1)) != 0 || !isMultipleOf3(next)) return false;
  foundAt_ = position;
  foundNext_ = next;
  return true;
}

std::size_t TriggerScan::find(std::size_t from, std::size_t level) {
  std::size_t i = from;
  for (; i < std::min(size_, History); ++i) {
    if (isTriggerAt(i, level)) return i;
  }
  if (level >= VectorLevel && size_ >= History + LaneCount) {
    const std::size_t found = findInBlocks(i, level);
    if (found < size_) return found;
    i = std::max(i, size_ - (size_ - History) % LaneCount);
  }
  for (; i < size_; ++i) {
    if (isTriggerAt(i, level)) return i;
  }
  return size_;
}

// Blocks of 32 positions from position History on, the filter's candidates
// of each tested in full; the size if none of the whole blocks holds one.
std::size_t TriggerScan::findInBlocks(std::size_t from, std::size_t level) {
  const auto lowMask = static_cast<uint8_t>((1u << std::min(level, std::size_t{8})) - 1);
  const std::size_t blocks = (size_ - History) / LaneCount;
  for (std::size_t block = (from - History) / LaneCount; block < blocks;) {
    mask(block, lowMask);
    for (const std::size_t end = maskedFrom_ + maskedCount_; block < end; ++block) {
      uint32_t hits = masks_[block - maskedFrom_];
      if (hits == 0) continue;
      const std::size_t first = History + block * LaneCount;
      if (from > first) hits &= ~uint32_t{0} << (from - first);
      for (; hits != 0; hits &= hits - 1) {
        const std::size_t k = first + static_cast<std::size_t>(std::countr_zero(hits));
        if (isTriggerAt(k, level)) return k;
      }
    }
  }
  return size_;
}

// Masks made under a lower level's mask would still hold every candidate,
// but many more besides: they are made again whenever the mask changes.
void TriggerScan::mask(std::size_t block, uint8_t lowMask) {
  if (lowMask == maskedLow_ && block >= maskedFrom_ && block < maskedFrom_ + maskedCount_) return;
  static const CandidateMasks candidateMasks = chosenKernels().candidateMasks;
  maskedFrom_ = block;
  maskedCount_ = std::min(MaskedBlocks, (size_ - History) / LaneCount - block);
  maskedLow_ = lowMask;
  candidateMasks(bytes_ + History + block * LaneCount, maskedCount_, lowMask, masks_);
}

std::size_t TriggerScan::levelAt(std::size_t position) const {
  const uint64_t next = position == foundAt_ ? foundNext_ : uint64_t{rollingSumAt(newest(position))} + 1;
  return static_cast<std::size_t>(std::countr_zero(next));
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
