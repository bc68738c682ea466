// SPDX-License-Identifier: MIT
#include "changes/changes.h"

#include <gtest/gtest.h>

namespace {

using pagewatch::changes::parseReportLine;

// Pins how parseReportLine splits a line into snapshot path and score, with a table of lines it
// must accept and a list it must refuse.
TEST(ReportLine, TheScoreFollowsTheLastColonAndSpace) {
  const struct {
    std::string line;
    std::string path;
    int64_t score;
  } cases[] = {
      {"./results/news: 97\n", "./results/news", 97},         {"./results/: 0\n", "./results/", 0},
      {"./results/a b/c: d: 12\n", "./results/a b/c: d", 12}, {"./results/news\r: 100\n", "./results/news\r", 100},
      {"./results/x: 1: 2\n", "./results/x: 1", 2},
  };
  for (const auto& c : cases) {
    const auto page = parseReportLine(c.line);
    ASSERT_TRUE(page) << c.line;
    EXPECT_EQ(page->snapshotPath, c.path);
    EXPECT_EQ(page->score, c.score);
  }
}

// Each line breaks a requirement: the final line feed, a space after the colon, a score of digits
// alone, the "./results/" prefix with its slash, or a score that fits int64_t, which ends near
// 9.2e18.
TEST(ReportLine, AnythingElseIsNotAReportLine) {
  for (const char* line : {"./results/news: 97", "./results/news: \n", "./results/news: -1\n", "./results/news: 9x\n",
                           "./results/news: 97\r\n", "./results/news:97\n", "results/news: 97\n", "./results/news 97\n",
                           "\n", "", "./results/news: 99999999999999999999\n", "./results: 5\n"})
    EXPECT_FALSE(parseReportLine(line)) << line;
}

}  // namespace
