// SPDX-License-Identifier: MIT
#pragma once

// Trigger points of the rolling hash, found many positions at a time.
// The rolling sum at a position depends only on the last 7 bytes:
//   sum of (8 - j) x byte[i - j]  +  XOR of byte[i - j] << 5j,  j = 0 .. 6,
// modulo 2^32, bytes before the input counting as 0. A position is a trigger
// point of block size 3 x 2^level when 3 x 2^level divides the sum plus one.

#include <cstddef>
#include <cstdint>

namespace similarity {

class TriggerScan {
 public:
  // Moves on to the next bytes of the input, which stay valid until finish().
  void start(const unsigned char* bytes, std::size_t size);
  // The first position at or after from that is a trigger point of level;
  // the size of the bytes if there is none.
  std::size_t find(std::size_t from, std::size_t level);
  // The highest level that a trigger point of level 0 at position is one of.
  std::size_t levelAt(std::size_t position) const;
  // Done with the bytes of start().
  void finish();
  // The rolling sum after the last byte finished.
  uint32_t endSum() const;

 private:
  const unsigned char* newest(std::size_t position) const;
  bool isTriggerAt(std::size_t position, std::size_t level);
  std::size_t findInBlocks(std::size_t from, std::size_t level);
  void mask(std::size_t block, uint8_t lowMask);

  const unsigned char* bytes_ = nullptr;
  std::size_t size_ = 0;
  unsigned char window_[7] = {};  // the last 7 bytes before bytes_, oldest first
  unsigned char joint_[12] = {};  // window_[1..6] then the first 6 of bytes_
  // The filter's masks of the blocks from maskedFrom_ on, 32 positions each
  // from position 6, taken many at a time; under maskedLow_.
  static constexpr std::size_t MaskedBlocks = 64;
  uint32_t masks_[MaskedBlocks] = {};
  std::size_t maskedFrom_ = 0;
  std::size_t maskedCount_ = 0;
  uint8_t maskedLow_ = 0;
  // The last trigger point found and its rolling sum plus one.
  static constexpr std::size_t NotFound = SIZE_MAX;
  std::size_t foundAt_ = NotFound;
  uint64_t foundNext_ = 0;
};

}  // namespace similarity
