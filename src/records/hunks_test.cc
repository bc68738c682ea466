// SPDX-License-Identifier: MIT
#include "records/hunks.h"

#include <random>

#include <gtest/gtest.h>

#include "support/command_output.h"

namespace {

using namespace pagewatch::records;
using testing_support::TempDir;
using testing_support::writeText;

// The output of the host's diff on two texts, as pagewatch logs it: the
// snapshot now first.
std::string hostDiff(const std::string& now, const std::string& before) {
  TempDir dir;
  writeText(dir / "now", now);
  writeText(dir / "before", before);
  return testing_support::outputOf("diff '" + (dir / "now") + "' '" + (dir / "before") + "'");
}

TEST(ParseNormalDiff, EachCommandAsAHunk) {
  const std::string diff = "0a1,2\n> x\n> y\n3,4c5\n< c\n< d\n---\n> z\n7d7\n< g\n";
  const auto hunks = parseNormalDiff(diff);
  ASSERT_TRUE(hunks);
  ASSERT_EQ(hunks->size(), 3u);
  EXPECT_EQ((*hunks)[0].nowStart, 0u);
  EXPECT_EQ((*hunks)[0].beforeStart, 0u);
  EXPECT_EQ((*hunks)[0].beforeLines, (Lines{"x\n", "y\n"}));
  EXPECT_EQ((*hunks)[1].nowStart, 2u);
  EXPECT_EQ((*hunks)[1].beforeStart, 4u);
  EXPECT_EQ((*hunks)[1].nowLines, (Lines{"c\n", "d\n"}));
  EXPECT_EQ((*hunks)[1].beforeLines, (Lines{"z\n"}));
  EXPECT_EQ((*hunks)[2].nowStart, 6u);
  EXPECT_EQ((*hunks)[2].beforeStart, 7u);
  EXPECT_TRUE((*hunks)[2].beforeLines.empty());
  EXPECT_EQ(parseNormalDiff("1c1\n< a\n\\ No newline at end of file\n---\n> a\n")->front().nowLines, Lines{"a"});
  EXPECT_EQ(parseNormalDiff("")->size(), 0u);
}

TEST(ParseNormalDiff, AnythingElseIsNotADiff) {
  for (const char* diff : {
           "Binary files ./results/p_new and ./results/p differ\n",
           "1c1\n< a\n> b\n",                          // no "---"
           "1,2c1\n< a\n---\n> b\n",                   // one "<" line short
           "1c1\n< a\n---\n> b",                       // cut in mid-line
           "2d1\n< a\n1d0\n< b\n",                     // out of order
           "1d1\n< a\n",                               // before's line after which it stood must be 0
           "1a1\n> a\n",                               // after line 1 of now comes line 2 of before
           "0c1\n< a\n---\n> b\n",                     // no line 0 to change
           "0a1\n> \n\\ No newline at end of file\n",  // an empty line has no end to lack
           "2,1d0\n< a\n",
           "1a1,2\n> a\n",
           "1,2a3\n> a\n",
           "1d\n< a\n",
           "x\n",
           "99999999999999999999d0\n< a\n",
       })
    EXPECT_FALSE(parseNormalDiff(diff)) << diff;
}

// Only diff's own line for binary files, as the whole record, says that.
TEST(IsBinaryDiff, OnlyDiffsLineForBinaryFilesAsTheWholeText) {
  const std::string host = hostDiff(std::string("a\0b\n", 4), std::string("a\0c\n", 4));
  EXPECT_TRUE(isBinaryDiff(host)) << host;
  EXPECT_TRUE(isBinaryDiff("Binary files ./results/a and b_new and ./results/a and b differ\n"));
  for (const char* diff : {
           "",
           "Binary files ./results/p_new and ./results/p differ",      // cut in mid-line
           "Binary files ./results/p_new and ./results/p differ\n\n",  // more than diff's line
           "1c1\n< a\n---\n> b\nBinary files ./results/p_new and ./results/p differ\n",
           "Binary files ./results/p differ\n",
           "Files ./results/p_new and ./results/p differ\n",
       })
    EXPECT_FALSE(isBinaryDiff(diff)) << diff;
}

// The host's diff of random texts: applied to the snapshot now, every record
// gives the snapshot before, byte for byte; and the found hunks do as well.
TEST(RebuildBefore, GivesTheSnapshotBeforeFromTheHostsDiff) {
  std::mt19937 random(20);
  const auto text = [&] {
    std::string t;
    for (size_t i = random() % 14; i > 0; --i) t += std::string(1, static_cast<char>('a' + random() % 4)) + "\n";
    if (random() % 3 == 0 && !t.empty()) t.pop_back();
    return t;
  };
  for (int round = 0; round < 150; ++round) {
    const std::string now = text(), before = text();
    const std::string record = hostDiff(now, before);
    const auto hunks = parseNormalDiff(record);
    ASSERT_TRUE(hunks) << record;
    const Rebuilt rebuilt = rebuildBefore(splitLines(now), *hunks);
    EXPECT_EQ(rebuilt.mismatch, std::nullopt);
    EXPECT_EQ(joinLines(rebuilt.before), before) << record;
    EXPECT_EQ(joinLines(rebuildBefore(splitLines(now), diffLines(splitLines(now), splitLines(before))).before), before);
    // Compared in place: before, and neither another text nor before with
    // one byte changed (of the same size, told by its bytes).
    LineCursor cursor(now);
    EXPECT_TRUE(rebuildsTo(cursor, *hunks, before)) << record;
    const std::string other = text();
    EXPECT_EQ(rebuildsTo(cursor, *hunks, other), other == before) << record << other;
    if (!before.empty()) {
      std::string altered = before;
      altered[random() % altered.size()] = 'e';
      EXPECT_FALSE(rebuildsTo(cursor, *hunks, altered)) << record << altered;
    }
  }
}

TEST(RebuildBefore, AHunkThatDoesNotFitIsNamed) {
  const auto hunks = *parseNormalDiff("1c1\n< a\n---\n> A\n3,4c3\n< c\n< d\n---\n> C\n");
  const struct {
    std::string now, mismatch;
  } cases[] = {
      {"a\nb\nc\nd\n", ""},
      {"a\nb\nc\nx\n", "hunk 2 (3,4c3): line 4 differs"},
      {"x\nb\nc\nd\n", "hunk 1 (1c1): line 1 differs"},
      {"a\nb\nc\n", "hunk 2 (3,4c3): the snapshot has 3 lines"},
      {"a\nb\nc\nd", "hunk 2 (3,4c3): line 4 differs"},
  };
  for (const auto& c : cases) {
    const Rebuilt rebuilt = rebuildBefore(splitLines(c.now), hunks);
    EXPECT_EQ(rebuilt.mismatch.value_or(""), c.mismatch) << c.now;
    if (c.mismatch.empty()) {
      EXPECT_EQ(joinLines(rebuilt.before), "A\nb\nC\n");
    }
  }
  // A line without "\n" that the record leaves in the middle.
  EXPECT_EQ(rebuildBefore(splitLines("a"), *parseNormalDiff("1a2\n> b\n")).mismatch,
            "hunk 1 (1a2): a line would follow one without a line feed");
}

// The cursor gives the lines splitLines gives, whatever the order of look-ups.
TEST(LineCursor, GivesEachLineAsSplitLinesDoes) {
  std::mt19937 random(22);
  for (int round = 0; round < 60; ++round) {
    std::string text;
    for (size_t i = random() % 40000; i > 0; --i) text += random() % 9 == 0 ? '\n' : 'x';
    const Lines lines = splitLines(text);
    LineCursor cursor(text);
    size_t k = 0;
    for (int look = 0; look < 200; ++look) {
      // Mostly forward, now and then anywhere, sometimes beyond the end.
      k = look % 3 == 0 ? random() % (lines.size() + 3) : std::min<size_t>(lines.size() + 2, k + random() % 300);
      EXPECT_EQ(cursor[k], k < lines.size() ? lines[k] : std::string_view()) << k;
    }
    EXPECT_EQ(cursor.size(), lines.size());
    LineCursor fresh(text);
    EXPECT_EQ(fresh.size(), lines.size());
  }
}

TEST(DiffLines, LargeTextsGiveACorrectDiffEvenBeyondTheShortestOnesReach) {
  std::string now, before;
  for (int i = 0; i < 20000; ++i) {
    now += std::to_string(i * 7919 % 10007) + "\n";
    before += std::to_string(i % 3 ? i * 7919 % 10007 : i) + "\n";
  }
  const std::vector<Hunk> hunks = diffLines(splitLines(now), splitLines(before));
  EXPECT_EQ(joinLines(rebuildBefore(splitLines(now), hunks).before), before);
  const std::string framed = "head\n" + now + "tail\n";
  const std::vector<Hunk> few = diffLines(splitLines(now), splitLines(framed));
  ASSERT_EQ(few.size(), 2u);
  EXPECT_EQ(few[0].beforeLines, Lines{"head\n"});
  EXPECT_EQ(few[1].beforeLines, Lines{"tail\n"});
}

}  // namespace
