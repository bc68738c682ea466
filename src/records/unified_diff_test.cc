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

// A long line is cut on a character's boundary and says how much of it is
// left out; the limit counts the bytes after the mark. Without a limit the
// line is whole.
TEST(UnifiedDiff, ALongLineIsCutShortOnACharactersBoundary) {
  const std::string euro = "\xE2\x82\xAC";
  const struct {
    std::string line;
    size_t kept;
  } cases[] = {
      {std::string(MaxLineBytes, 'x'), MaxLineBytes},
      {std::string(MaxLineBytes + 1, 'x'), MaxLineBytes},
      {std::string(MaxLineBytes - 1, 'x') + euro, MaxLineBytes - 1},  // the cut would split the euro sign
      {std::string(MaxLineBytes - 3, 'x') + euro + "y", MaxLineBytes},
      {std::string(MaxLineBytes + 1, '\x80'), MaxLineBytes - 3},  // no character to keep whole
  };
  for (const auto& c : cases) {
    for (const std::string& end : {std::string("\n"), std::string()}) {
      const std::string nowText = "a\n" + c.line + end;
      const Lines now = splitLines(nowText);
      const std::vector<Hunk> hunks = diffLines(now, splitLines("a\n"));
      const UnifiedDiff cut = unifiedDiff("p", hunks, &now, DefaultContext, 0);
      const size_t left = c.line.size() - c.kept;
      std::string expected = "--- p before\n+++ p now\n@@ -1 +1,2 @@\n a\n+" + c.line.substr(0, c.kept) + "\n";
      if (left > 0)
        expected +=
            "\\ " + std::to_string(left) + (left == 1 ? " more byte" : " more bytes") + " of this line left out\n";
      if (end.empty()) expected += "\\ No newline at end of file\n";
      EXPECT_EQ(cut.text, expected) << c.line.size();
      EXPECT_EQ(cut.bytesLeftOut, left);
      EXPECT_EQ(cut.added, 1u);
      EXPECT_EQ(unifiedDiff("p", hunks, &now, DefaultContext, 0, 0).text, hostUnified("p", "a\n", nowText));
    }
  }
  // A record as logged, cut the same way.
  const UnifiedDiff logged = diffAsLogged("x\n" + std::string(MaxLineBytes + 2, 'y'), 0);
  EXPECT_EQ(logged.text, "x\n" + std::string(MaxLineBytes, 'y') + "\n\\ 2 more bytes of this line left out\n");
  EXPECT_EQ(logged.lines, 3u);
}

}  // namespace
