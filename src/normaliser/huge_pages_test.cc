// SPDX-License-Identifier: MIT
#include "normaliser/huge_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "normaliser/page_text.h"

namespace normaliser {
namespace {

// Filled a piece at a time as the runner fills it, through many doublings
// and past a huge page, the page keeps every byte in order; a move hands
// the room over whole.
TEST(PageText, GrowsInPlaceAndMovesWhole) {
  PageText page;
  std::string expected;
  for (size_t k = 0; expected.size() < (size_t{9} << 20); ++k) {
    const std::span<char> room = page.room();
    const size_t count = std::min<size_t>(room.size(), 4093 + k % 3);
    for (size_t i = 0; i < count; ++i) room[i] = static_cast<char>('a' + (expected.size() + i) % 26);
    expected.append(room.data(), count);
    page.add(count);
  }
  EXPECT_TRUE(page == expected);
  PageText moved(std::move(page));
  EXPECT_TRUE(page.empty());
  EXPECT_TRUE(moved == expected);
  page = std::move(moved);
  EXPECT_TRUE(page == expected);
  page = PageText(std::string_view("x"));
  EXPECT_TRUE(page == "x");
}

// Fills page with size bytes, a read's worth at a time.
void fill(PageText& page, size_t size, char byte) {
  while (page.size() < size) {
    const std::span<char> room = page.room();
    const size_t count = std::min(room.size(), size - page.size());
    std::memset(room.data(), byte, count);
    page.add(count);
  }
}

// The room of a page done with serves the next page read, which starts
// empty all the same; two pages at hand at once never share room.
TEST(PageText, ReusesTheRoomOfAPageDoneWith) {
  const char* used;
  {
    PageText before;
    fill(before, size_t{3} << 20, 'x');
    used = before.view().data();
  }
  PageText next, other;
  EXPECT_TRUE(next.empty());
  EXPECT_EQ(next.room().data(), used);
  EXPECT_GE(next.room().size(), size_t{3} << 20);
  fill(next, 5, 'y');
  EXPECT_TRUE(next == "yyyyy");
  fill(other, 1, 'z');
  EXPECT_NE(other.view().data(), used);
  EXPECT_TRUE(other == "z");
}

// Chunks over many slabs, from malloc and from mappings, are apart and kept
// until the slabs go, also when the slabs were moved.
TEST(ChunkSlabs, HandsOutChunksThatNeverOverlap) {
  constexpr size_t chunkBytes = 98304;
  ChunkSlabs slabs;
  std::vector<char*> chunks;
  for (size_t k = 0; k < 100; ++k) {
    char* chunk = slabs.chunk(chunkBytes);
    std::memset(chunk, static_cast<int>(k), chunkBytes);
    chunks.push_back(chunk);
  }
  const ChunkSlabs moved(std::move(slabs));
  for (size_t k = 0; k < chunks.size(); ++k) {
    ASSERT_EQ(chunks[k][0], static_cast<char>(k));
    ASSERT_EQ(chunks[k][chunkBytes - 1], static_cast<char>(k));
  }
}

}  // namespace
}  // namespace normaliser
