// SPDX-License-Identifier: MIT
#include "similarity/kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "similarity/ssdeep.h"
#include "similarity/testing/reference_signature.h"

namespace similarity {

void PrintTo(const KernelSet& set, std::ostream* out) { *out << set.name; }

namespace {

// Every kernel set compiled in, by name; a set the processor does not run is skipped, saying so.
class Kernels : public ::testing::TestWithParam<KernelSet> {
 protected:
  void SetUp() override {
    if (!GetParam().runsHere) GTEST_SKIP() << "this processor does not run the " << GetParam().name << " kernels";
  }
};

std::string randomBytes(std::mt19937_64& random, std::size_t size, unsigned alphabet) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() % alphabet);
  return bytes;
}

uint32_t byteAtATime(uint32_t hash, const std::string& bytes) {
  for (const char byte : bytes) hash = (hash * HashPrime) ^ static_cast<unsigned char>(byte);
  return hash;
}

// Every count of hashes a group of lanes can leave over, sizes around whole
// blocks and runs of blocks, and bytes from all 256 values and from a few.
TEST_P(Kernels, PieceHashesLowSixBitsEqualTheByteAtATimeHash) {
  std::mt19937_64 random(20261222);
  for (const std::size_t size : {0u, 1u, 63u, 64u, 65u, 127u, 1023u, 1024u, 1025u, 4097u, 70000u}) {
    for (const unsigned alphabet : {256u, 3u}) {
      const std::string bytes = randomBytes(random, size, alphabet);
      for (std::size_t hashCount = 0; hashCount <= 9; ++hashCount) {
        std::vector<uint32_t> hashes(hashCount), expected(hashCount);
        std::vector<uint32_t*> pointers;
        for (std::size_t h = 0; h < hashCount; ++h) {
          hashes[h] = static_cast<uint32_t>(random());
          expected[h] = byteAtATime(hashes[h], bytes) & 63;
          pointers.push_back(&hashes[h]);
        }
        GetParam().advancePieceHashes(pointers.data(), hashCount, reinterpret_cast<const unsigned char*>(bytes.data()),
                                      size);
        for (std::size_t h = 0; h < hashCount; ++h) {
          EXPECT_EQ(hashes[h] & 63, expected[h]) << size << " bytes, hash " << h << " of " << hashCount;
        }
      }
    }
  }
}

// Walks from anywhere to anywhere, empty ones too, with cuts of either
// string or both, next to each other and on a walk's last byte, against the
// byte-at-a-time hash of each piece.
TEST_P(Kernels, PieceWalksEqualTheByteAtATimeHashOfEachPiece) {
  std::mt19937_64 random(20261225);
  for (const std::size_t size : {1u, 63u, 64u, 65u, 130u, 1000u, 4097u}) {
    for (int round = 0; round < 20; ++round) {
      const std::string bytes = randomBytes(random, size, round % 2 == 0 ? 256 : 3);
      std::vector<Cut> cuts[2];
      std::vector<uint32_t> expected[2][2], got[2][2];
      PieceWalk walks[2];
      for (std::size_t w = 0; w < 2; ++w) {
        std::size_t from = random() % (size + 1), to = random() % (size + 1);
        if (from > to) std::swap(from, to);
        const uint64_t density = 1 + random() % 40;  // one cut in this many bytes
        uint32_t hashes[2] = {HashInit, HashInit};
        for (std::size_t i = from; i < to; ++i) {
          for (uint32_t& hash : hashes) hash = (hash * HashPrime) ^ static_cast<unsigned char>(bytes[i]);
          if (random() % density != 0) continue;
          const auto strings = static_cast<unsigned>(1 + random() % 3);
          cuts[w].push_back({i, strings});
          for (std::size_t s = 0; s < 2; ++s) {
            if (((strings >> s) & 1) == 0) continue;
            expected[w][s].push_back(hashes[s] & 63);
            hashes[s] = HashInit;
          }
        }
        for (std::size_t s = 0; s < 2; ++s) {
          expected[w][s].push_back(hashes[s] & 63);
          got[w][s].assign(expected[w][s].size(), 0);
        }
        walks[w] = {from, to, cuts[w].data(), cuts[w].size(), {got[w][0].data(), got[w][1].data()}};
      }
      GetParam().hashWalks(reinterpret_cast<const unsigned char*>(bytes.data()), size, walks);
      for (std::size_t w = 0; w < 2; ++w) {
        for (std::size_t s = 0; s < 2; ++s) {
          for (uint32_t& hash : got[w][s]) hash &= 63;
          EXPECT_EQ(got[w][s], expected[w][s])
              << size << " bytes, walk " << w << " from " << walks[w].from << " to " << walks[w].to << ", string " << s;
        }
      }
    }
  }
}

// The filter's masks against the rolling sum taken byte by byte, for every
// mask the scan uses, on bytes with many candidates and with few.
TEST_P(Kernels, TriggerFilterFindsEveryCandidateOfTheRollingSum) {
  constexpr std::size_t history = 6, blockCount = 40;
  std::mt19937_64 random(20261224);
  for (const unsigned alphabet : {256u, 2u}) {
    const std::string bytes = randomBytes(random, history + 32 * blockCount, alphabet);
    std::vector<uint32_t> sums;  // rolling sum plus one at each position from `history` on
    reference::RollingState rolling;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      reference::rollByte(rolling, static_cast<uint8_t>(bytes[i]));
      if (i >= history) sums.push_back(reference::rollSum(rolling) + 1);
    }
    const auto* newest = reinterpret_cast<const unsigned char*>(bytes.data()) + history;
    for (unsigned level = 1; level <= 8; ++level) {
      const auto lowMask = static_cast<uint8_t>((1u << level) - 1);
      // From every block, so that no mask depends on the blocks before it.
      for (std::size_t from = 0; from < blockCount; ++from) {
        std::vector<uint32_t> masks(blockCount - from, 0xDEADBEEF);
        GetParam().candidateMasks(newest + 32 * from, blockCount - from, lowMask, masks.data());
        for (std::size_t block = from; block < blockCount; ++block) {
          uint32_t expected = 0;
          for (unsigned i = 0; i < 32; ++i) {
            if ((sums[32 * block + i] & lowMask) == 0) expected |= 1u << i;
          }
          ASSERT_EQ(masks[block - from], expected) << "block " << block << " from " << from << ", level " << level;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCompiledSet, Kernels, ::testing::ValuesIn(kernelSets().begin(), kernelSets().end()),
                         [](const ::testing::TestParamInfo<KernelSet>& set) { return std::string(set.param.name); });

TEST(KernelChoice, ThePortableSetIsLastAndChosenOnlyWhenNothingFasterRuns) {
  ASSERT_FALSE(kernelSets().empty());
  EXPECT_EQ(kernelSets().back().name, "portable");
  EXPECT_TRUE(kernelSets().back().runsHere);
  for (const KernelSet& set : kernelSets()) {
    if (set.runsHere) {
      EXPECT_EQ(chosenKernels().name, set.name);
      break;
    }
  }
}

}  // namespace
}  // namespace similarity
