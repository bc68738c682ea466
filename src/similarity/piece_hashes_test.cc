// SPDX-License-Identifier: MIT
#include "similarity/piece_hashes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "similarity/ssdeep.h"

namespace similarity {
namespace {

uint32_t byteAtATime(uint32_t hash, const std::string& bytes) {
  for (const char byte : bytes) hash = (hash * HashPrime) ^ static_cast<unsigned char>(byte);
  return hash;
}

// Every kernel this machine runs, on every count of hashes a group of lanes
// can leave over, sizes around whole blocks and runs of blocks, and bytes
// from all 256 values and from a few.
TEST(PieceHashKernels, LowSixBitsEqualTheByteAtATimeHash) {
  std::mt19937_64 random(20261222);
  for (const PieceHashKernel& kernel : pieceHashKernels()) {
    for (const std::size_t size : {0u, 1u, 63u, 64u, 65u, 127u, 1023u, 1024u, 1025u, 4097u, 70000u}) {
      for (const unsigned alphabet : {256u, 3u}) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random() % alphabet);
        for (std::size_t hashCount = 0; hashCount <= 9; ++hashCount) {
          std::vector<uint32_t> hashes(hashCount), expected(hashCount);
          std::vector<uint32_t*> pointers;
          for (std::size_t h = 0; h < hashCount; ++h) {
            hashes[h] = static_cast<uint32_t>(random());
            expected[h] = byteAtATime(hashes[h], bytes) & 63;
            pointers.push_back(&hashes[h]);
          }
          kernel.advance(pointers.data(), hashCount, reinterpret_cast<const unsigned char*>(bytes.data()), size);
          for (std::size_t h = 0; h < hashCount; ++h) {
            EXPECT_EQ(hashes[h] & 63, expected[h])
                << kernel.name << ", " << size << " bytes, hash " << h << " of " << hashCount;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace similarity
