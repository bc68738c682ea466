// SPDX-License-Identifier: MIT
#include "change_log.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace pagewatch {
namespace {

TEST(ChangeLogPath, UsesTheLastComponentOfTheSnapshotPath) {
  struct {
    std::string snapshot, log;
  } cases[] = {
      {"./results/news", "./diff/news_diff"},
      {"./results/a/x", "./diff/x_diff"},
      {"./results/b/x", "./diff/x_diff"},
      {"./results/c/", "./diff/_diff"},
      {"./results/", "./diff/_diff"},
      {"./results/ spaced \r", "./diff/ spaced \r_diff"},
  };
  for (const auto& c : cases) EXPECT_EQ(changeLogPath(c.snapshot), c.log) << c.snapshot;
}

TEST(Timestamp, LocalTimeWithEnglishMonthAndUnpaddedDay) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(timestamp(1525356429), "2018 May 3 14:07:09");
  EXPECT_EQ(timestamp(0), "1970 Jan 1 00:00:00");
  EXPECT_EQ(timestamp(1703980799), "2023 Dec 30 23:59:59");
  ::setenv("TZ", "XYZ-9", 1);  // nine hours east of UTC, no zone files needed
  ::tzset();
  EXPECT_EQ(timestamp(1525356429), "2018 May 3 23:07:09");
  EXPECT_EQ(timestamp(1703980799), "2023 Dec 31 08:59:59");
  old ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace pagewatch
