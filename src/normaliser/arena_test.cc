// SPDX-License-Identifier: MIT
#include "normaliser/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace normaliser {
namespace {

struct TestNode {
  TestNode(int64_t v, const TestNode* next) : value(v), link(next) {}
  int64_t value;
  const TestNode* link;
};

// Many small nodes over many blocks, and one larger than any block: each
// keeps its own bytes, aligned, for as long as the arena lives.
TEST(Arena, KeepsEveryAllocationApartAndAligned) {
  Arena arena;
  std::vector<TestNode*> nodes;
  for (int64_t k = 0; k < 100000; ++k) {
    if (k % 3 == 0) arena.allocate(1, 1);  // knocks the next node off alignment
    nodes.push_back(arena.create<TestNode>(k, nodes.empty() ? nullptr : nodes.back()));
  }
  auto* big = static_cast<unsigned char*>(arena.allocate(3 << 20, 16));
  std::memset(big, 0xAB, 3 << 20);
  for (int64_t k = 0; k < 100000; ++k) {
    const TestNode* node = nodes[static_cast<size_t>(k)];
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(node) % alignof(TestNode), 0u);
    ASSERT_EQ(node->value, k);
    ASSERT_EQ(node->link, k == 0 ? nullptr : nodes[static_cast<size_t>(k - 1)]);
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 16, 0u);
}

}  // namespace
}  // namespace normaliser
