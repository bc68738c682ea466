// SPDX-License-Identifier: MIT
#include "cli/words.h"

#include <gtest/gtest.h>

namespace pagewatch {
namespace {

// Only 1 takes the singular, so 0 stands beside 2 here; 1000 pins the digits as ungrouped.
TEST(Words, CountsReadAsWritten) {
  const struct {
    uint64_t n;
    const char* want;
  } cases[] = {{0, "0 lines"}, {1, "1 line"}, {2, "2 lines"}, {1000, "1000 lines"}};
  for (const auto& c : cases) EXPECT_EQ(counted(c.n, "line", "lines"), c.want) << c.n;
}

// Neighbouring sizes straddle the rounding edges: 2149 / 50 is 42, giving 21 tenths, and 2150 / 50
// is 43, giving 22. 999950 reaches 10000 tenths of a kB, so it moves to MB; UINT64_MAX stays in
// PB, the last unit.
TEST(Words, SizesToATenthOfTheirUnit) {
  const struct {
    uint64_t bytes;
    const char* want;
  } cases[] = {{0, "0 bytes"},      {1, "1 byte"},          {999, "999 bytes"},        {1000, "1.0 kB"},
               {2149, "2.1 kB"},    {2150, "2.2 kB"},       {999949, "999.9 kB"},      {999950, "1.0 MB"},
               {2100000, "2.1 MB"}, {4300000000, "4.3 GB"}, {UINT64_MAX, "18446.7 PB"}};
  for (const auto& c : cases) EXPECT_EQ(byteSize(c.bytes), c.want) << c.bytes;
}

}  // namespace
}  // namespace pagewatch
