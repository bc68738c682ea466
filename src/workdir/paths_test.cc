// SPDX-License-Identifier: MIT
#include "workdir/paths.h"

#include <gtest/gtest.h>

namespace {

using namespace pagewatch::workdir;

// Pins the exact spelling of the paths built from page names, with no file touched. For change
// logs only what follows the last slash counts: "./results/c/" has nothing there, so its log is
// "./diff/_diff".
TEST(ChangeLogPath, UsesTheLastComponentOfTheSnapshotPath) {
  struct {
    std::string snapshot, log;
  } cases[] = {
      {"./results/news", "./diff/news_diff"}, {"./results/a/x", "./diff/x_diff"},
      {"./results/b/x", "./diff/x_diff"},     {"./results/c/", "./diff/_diff"},
      {"./results/", "./diff/_diff"},         {"./results/ spaced \r", "./diff/ spaced \r_diff"},
  };
  for (const auto& c : cases) EXPECT_EQ(changeLogPath(c.snapshot), c.log) << c.snapshot;
}

TEST(Paths, AreThoseTheProgramsPrint) {
  EXPECT_EQ(WatchListName, "curlfile.txt");
  EXPECT_EQ(SnapshotDir, "./results");
  EXPECT_EQ(SnapshotDirName, "results");
  EXPECT_EQ(ChangeLogDirName, "diff");
  EXPECT_EQ(snapshotPath("news"), "./results/news");
  EXPECT_EQ(newSnapshotPath(snapshotPath("a b")), "./results/a b_new");
}

TEST(StatePaths, AreTheStemsOfNamesInTheStateDirectory) {
  EXPECT_EQ(lastSeenPath("a/b"), "./.pagewatch/seen/page-a_2Fb");
  // Even an empty name has a stem, the bare prefix.
  EXPECT_EQ(companionLogPath(""), "./.pagewatch/log/page-");
  // "X" is encoded as "_58", so the two differ even where a file system ignores case.
  EXPECT_NE(lastSeenPath("x"), lastSeenPath("X"));
}

}  // namespace
