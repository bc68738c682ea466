// SPDX-License-Identifier: MIT
#include "history/hash.h"

namespace pagewatch::history {

uint64_t hashBytes(std::string_view bytes, uint64_t seed) {
  // Eight bytes a step, as a snapshot is hashed on every build; the bytes
  // are read little-end first whatever the machine, so a hash (in a file
  // name) is the same everywhere.
  constexpr uint64_t prime = 0x100000001b3ULL;
  uint64_t h = seed ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    for (int k = 7; k >= 0; --k) word = word << 8 | static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
    h = (h ^ word) * prime;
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

}  // namespace pagewatch::history
