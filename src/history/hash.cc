// SPDX-License-Identifier: MIT
#include "history/hash.h"

namespace pagewatch::history {

uint64_t hashBytes(std::string_view bytes, uint64_t seed) {
  uint64_t h = seed;
  for (const char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string hexDigest(uint64_t hash) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string digits(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[static_cast<size_t>(i)] = hex[hash & 15];
  return digits;
}

}  // namespace pagewatch::history
