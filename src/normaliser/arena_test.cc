#include "normaliser/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace normaliser {
namespace {

struct node {
  node(int64_t value, const node* link) : value(value), link(link) {}
  int64_t value;
  const node* link;
};

// Many small nodes over many blocks, and one larger than any block: each
// keeps its own bytes, aligned, for as long as the arena lives.
TEST(Arena, KeepsEveryAllocationApartAndAligned) {
  arena a;
  std::vector<node*> nodes;
  for (int64_t k = 0; k < 100000; ++k) {
    if (k % 3 == 0) a.allocate(1, 1);  // knocks the next node off alignment
    nodes.push_back(a.create<node>(k, nodes.empty() ? nullptr : nodes.back()));
  }
  auto* big = static_cast<unsigned char*>(a.allocate(3 << 20, 16));
  std::memset(big, 0xAB, 3 << 20);
  for (int64_t k = 0; k < 100000; ++k) {
    const node* n = nodes[static_cast<size_t>(k)];
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(n) % alignof(node), 0u);
    ASSERT_EQ(n->value, k);
    ASSERT_EQ(n->link, k == 0 ? nullptr : nodes[static_cast<size_t>(k - 1)]);
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 16, 0u);
}

}  // namespace
}  // namespace normaliser
