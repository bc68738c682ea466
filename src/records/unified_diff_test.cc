// SPDX-License-Identifier: MIT
#include "records/unified_diff.h"

#include <gtest/gtest.h>

#include "support/command_output.h"

namespace {

using namespace pagewatch::records;
using testing_support::hostUnified;

// Compares unifiedDiff with the host's own diff -u and with texts spelled out here. numbered
// builds snapshots of numbered lines, with edited standing in for line at; the default at of 0
// replaces none. diffLines or parseNormalDiff then gives hunks that turn now into before, and
// unifiedDiff shows them the other way round, as what was and what is now.
std::string numbered(int from, int to, const std::string& edited = "", int at = 0) {
  std::string text;
  for (int i = from; i <= to; ++i) text += (i == at ? edited : std::to_string(i)) + "\n";
  return text;
}

// Changes whose place is beyond doubt read as the host's diff -u shows them:
// hunks, ranges, context, joined hunks, "\ No newline at end of file".
TEST(UnifiedDiff, ReadsAsTheHostsDiffU) {
  const struct {
    std::string before, now;
  } cases[] = {
      {numbered(1, 20), numbered(1, 20, "ten", 10)},
      {numbered(1, 20), numbered(1, 20, "two", 2) + "21\n"},
      {numbered(1, 20), numbered(3, 20)},
      {numbered(1, 20), "0\n" + numbered(1, 20)},
      {numbered(1, 30, "x", 5), numbered(1, 30, "y", 11)},  // context that touches: one hunk
      {numbered(1, 30, "x", 5), numbered(1, 30, "y", 13)},  // apart: two
      {numbered(1, 5), numbered(1, 5) + "6"},
      {numbered(1, 5) + "6", numbered(1, 5) + "6\n"},
      {"", numbered(1, 4)},
      {numbered(1, 4), ""},
      {"a", "b"},
  };
  for (const auto& c : cases) {
    const Lines now = splitLines(c.now);
    // now goes first into diffLines: the hunks must lead from now back to before.
    const UnifiedDiff diff = unifiedDiff("p", diffLines(now, splitLines(c.before)), &now, DefaultContext, 0);
    EXPECT_EQ(diff.text, hostUnified("p", c.before, c.now)) << c.before << "\n=>\n" << c.now;
    EXPECT_EQ(diff.leftOut, 0u);
  }
}

TEST(UnifiedDiff, WithoutContextEachHunkStandsAlone) {
  const auto hunks = *parseNormalDiff("2c2\n< b\n---\n> B\n4a5\n> e\n");
  const UnifiedDiff diff = unifiedDiff("p", hunks, nullptr, DefaultContext, 0);
  EXPECT_EQ(diff.text, "--- p before\n+++ p now\n@@ -2 +2 @@\n-B\n+b\n@@ -5 +4,0 @@\n-e\n");
  EXPECT_EQ(diff.added, 1u);
  EXPECT_EQ(diff.removed, 2u);
}

TEST(UnifiedDiff, CutAfterMaxLinesCountingWhatIsLeftOut) {
  const std::string nowText = numbered(1, 100, "x", 50), before = numbered(1, 100);
  const Lines now = splitLines(nowText);
  const std::vector<Hunk> hunks = diffLines(now, splitLines(before));
  const UnifiedDiff whole = unifiedDiff("p", hunks, &now, DefaultContext, 0);
  EXPECT_EQ(whole.lines, 11u);  // two headers, "@@", 3 + 3 context lines, "-" and "+"
  // Limits on both sides of the full 11 lines: 10 leaves out one, 11 and 12 leave out none.
  for (size_t max : {1u, 5u, 10u, 11u, 12u}) {
    const UnifiedDiff cut = unifiedDiff("p", hunks, &now, DefaultContext, max);
    EXPECT_EQ(cut.lines, 11u);
    // The values are unsigned, so 11 - max would wrap round for 12 without the test.
    EXPECT_EQ(cut.leftOut, max < 11 ? 11 - max : 0);
    EXPECT_EQ(cut.text, whole.text.substr(0, cut.text.size()));
    EXPECT_EQ(static_cast<size_t>(std::count(cut.text.begin(), cut.text.end(), '\n')), std::min<size_t>(max, 11));
    // Both counts cover the whole diff, so they hold even at max 1, where neither changed line is
    // in the text.
    EXPECT_EQ(cut.added, 1u);
    EXPECT_EQ(cut.removed, 1u);
  }
  // Without hunks not even the two header lines are written.
  EXPECT_EQ(unifiedDiff("p", {}, &now, DefaultContext, 0).text, "");
}

}  // namespace
