// SPDX-License-Identifier: MIT
// Hashes of bytes. Neither is for anything an attacker could choose to
// collide.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pagewatch::workdir {

// A 64-bit hash of the FNV kind taken a word at a time, for what must not
// change from one build to the next: the ids of feed entries and the tails
// of long file names.
uint64_t hashBytes(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ULL);

// Sixteen lower-case hex digits.
std::string hexDigest(uint64_t hash);

// A 64-bit hash of bytes given in any number of pieces, for telling whether
// bytes are still those a build read or wrote: logs, snapshots, parts of
// the site and the build's state, which run to gigabytes. Four lanes take
// eight bytes each a step, side by side, with one multiplication. A step
// is one to one both in its lane and in its word, so bytes that differ
// within one word never give the same hash, and it spreads a word's change
// over at least the upper half of its lane, so that no later word cancels
// it but by chance.
class ContentHash {
 public:
  void add(std::string_view bytes);
  uint64_t value() const;  // of the bytes added so far

 private:
  static constexpr size_t Block = 32;
  void steps(const char* blocks, size_t count);

  std::array<uint64_t, 4> lanes_ = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL,
                                    0x082efa98ec4e6c89ULL};
  std::array<char, Block> pending_{};
  size_t pendingSize_ = 0;
  uint64_t size_ = 0;
};

// The ContentHash of bytes in one piece.
uint64_t contentHash(std::string_view bytes);

}  // namespace pagewatch::workdir
