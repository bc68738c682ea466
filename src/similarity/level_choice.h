// SPDX-License-Identifier: MIT
#pragma once

// Which block sizes a signature read once can still take, from the trigger
// counts seen so far. Block size 3 x 2^level. Why one read gives what the
// halving passes give, with a worked example: docs/signature.md.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "similarity/ssdeep.h"

namespace similarity {

// The rolling sum plus one is at most 2^32, below 3 x 2^31, so no level above
// 30 has a trigger point; level 31 only serves as the second string of 30.
inline constexpr std::size_t TopTriggerLevel = 30;
inline constexpr std::size_t LevelCount = TopTriggerLevel + 2;
inline constexpr int64_t FirstStringLimit = MaxPieceStringLength - 1;       // 63
inline constexpr int64_t SecondStringLimit = MaxPieceStringLength / 2 - 1;  // 31
inline constexpr int64_t EnoughCharacters = MaxPieceStringLength / 2;       // 32

// The level of the first block size: the smallest 3 x 2^k with
// 64 x 3 x 2^k >= fileSize, against fileSize / 64 rounded up so that a huge
// trusted size cannot overflow.
inline std::size_t firstLevel(int64_t fileSize) {
  const int64_t ceilingOfSixtyFourth = fileSize / 64 + (fileSize % 64 > 0 ? 1 : 0);
  std::size_t level = 0;
  while ((MinBlockSize << level) < ceilingOfSixtyFourth) ++level;
  return level;
}

// The highest level that can be chosen for an input of fileSize bytes.
inline std::size_t topLevel(int64_t fileSize) { return std::min(firstLevel(fileSize), TopTriggerLevel); }

class LevelChoice {
 public:
  // For an input of fileSize bytes.
  explicit LevelChoice(int64_t fileSize) : top_(topLevel(fileSize)), horizon_(top_) { raiseFloors(top_); }

  // For an input whose size is known only at its end. The size so far is a
  // lower bound of it, so the top only rises (sizeAtLeast()); every level
  // above the top may still come to be chosen, and stays needed.
  struct Growing {};
  explicit LevelChoice(Growing) : top_(0), horizon_(TopTriggerLevel) { raiseFloors(top_); }

  // The growing form's input holds at least size bytes. Whether the lowest
  // level that can be chosen rose, and the levels needed with it.
  bool sizeAtLeast(int64_t size) {
    const std::size_t top = topLevel(size), before = chosen_;
    if (top <= top_) return false;
    top_ = top;
    raiseFloors(top_);
    return chosen_ != before;
  }

  // Raises the lowest level that can be chosen to `level`, which the counts
  // of more input have shown. Whether it rose.
  bool raiseFloorTo(std::size_t level) {
    if (level <= chosen_) return false;
    chosen_ = level;
    raiseFloors(chosen_);
    return true;
  }

  // The lowest level whose trigger points still matter; LevelCount if none does.
  std::size_t scanFloor() const { return scanFloor_; }
  // The highest level a trigger point of `level` counts for; it counts for
  // every level from scanFloor() up to this.
  std::size_t lastCounted(std::size_t level) const { return std::min(level, highestNeeded()); }
  // The highest level whose pieces can still make a string: the second of the highest that can be chosen.
  std::size_t highestNeeded() const { return horizon_ + 1; }
  // Counts a trigger point that is one of every level up to `level`.
  void count(std::size_t level) {
    for (std::size_t k = scanFloor_; k <= lastCounted(level); ++k) ++triggers_[k];
    raiseFloors(std::min(level, top_));
  }

  // The level the signature takes, once settled().
  std::size_t chosen() const { return chosen_; }
  // Whether a level reached 32 trigger points: else no block size gives enough characters.
  bool settled() const { return triggers_[chosen_] >= EnoughCharacters; }
  int64_t triggers(std::size_t level) const { return triggers_[level]; }

  // Whether a level's pieces can still make the first or the second string.
  bool firstNeeded(std::size_t level) const { return level >= chosen_ && level <= horizon_; }
  bool secondNeeded(std::size_t level) const { return level > chosen_ && level <= horizon_ + 1; }
  // Whether a needed string of the level is not full yet, so a trigger point still ends a piece.
  bool pieceResets(std::size_t level) const {
    const int64_t count = triggers_[level];
    return (firstNeeded(level) && count < FirstStringLimit) || (secondNeeded(level) && count < SecondStringLimit);
  }

 private:
  // Once a level at or below the first has 32 trigger points, the halving
  // passes settle on it or above it: the levels below are never chosen.
  // Only the levels up to `counted` can have reached 32 since the last time.
  void raiseFloors(std::size_t counted) {
    for (std::size_t k = counted; k > chosen_; --k) {
      if (triggers_[k] >= EnoughCharacters) {
        chosen_ = k;
        break;
      }
    }
    scanFloor_ = chosen_;
    while (scanFloor_ < LevelCount && !(scanFloor_ <= horizon_ + 1 && pieceResets(scanFloor_))) ++scanFloor_;
  }

  std::size_t top_;         // the highest level that can be chosen
  std::size_t horizon_;     // the highest whose first string can still be needed: the top, or above it while growing
  std::size_t chosen_ = 0;  // the lowest level that can still be chosen
  std::size_t scanFloor_ = 0;
  std::array<int64_t, LevelCount> triggers_{};
};

}  // namespace similarity
