// SPDX-License-Identifier: MIT
#include "records/record_format.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using namespace pagewatch::records;

// Checks the change-log format against fixed values: the log path made from a snapshot path, the
// stamp in local time, which lines count as separators, and the way back from stamp to time. The
// two tests that depend on the time zone set TZ, which the whole process shares, and put the old
// value back at the end. Their checks are EXPECT_EQ, which carries on after a failure, so the
// restoring lines are still reached.
const std::string Left(33, '_'), Right(34, '_');

// Leaves out the "\n", since isSeparatorLine takes a line without it.
std::string separator(const std::string& stamp) { return Left + " " + stamp + " " + Right; }

TEST(Timestamp, LocalTimeWithEnglishMonthAndUnpaddedDay) {
  const char* old = std::getenv("TZ");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(timestamp(1525356429), "2018 May 3 14:07:09");
  EXPECT_EQ(timestamp(0), "1970 Jan 1 00:00:00");
  EXPECT_EQ(timestamp(1703980799), "2023 Dec 30 23:59:59");
  ::setenv("TZ", "XYZ-9", 1);  // nine hours east of UTC, no zone files needed
  ::tzset();
  EXPECT_EQ(timestamp(1525356429), "2018 May 3 23:07:09");
  // Nine hours on, 23:59:59 on Dec 30 falls on the next day, so the date must follow the zone too.
  EXPECT_EQ(timestamp(1703980799), "2023 Dec 31 08:59:59");
  // A TZ that was unset is removed again, since an empty TZ is not the same as none.
  old ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
}

TEST(SeparatorLine, OnlyPagewatchsExactFormCounts) {
  const struct {
    std::string line;
    bool separator;
  } cases[] = {
      {separator("2018 May 3 14:07:09"), true},         {separator("2026 Dec 31 23:59:60"), true},
      {separator("0000 Jan 1 00:00:00"), true},         {separator("2018 May 03 14:07:09"), false},  // a leading zero
      {separator("2018 may 3 14:07:09"), false},        {separator("2018 May 32 14:07:09"), false},
      {separator("2018 May 0 14:07:09"), false},        {separator("2018 May 3 24:07:09"), false},
      {separator("2018 May 3 14:60:09"), false},        {separator("2018 May 3 4:07:09"), false},
      {separator("18 May 3 14:07:09"), false},          {separator("2018 May 3 14:07:09 "), false},
      {separator("2018  May 3 14:07:09"), false},       {separator(""), false},
      {Left + " 2018 May 3 14:07:09 " + Left, false},  // 33 underscores on both sides
      {Right + " 2018 May 3 14:07:09 " + Right, false}, {"< " + separator("2018 May 3 14:07:09"), false},
      {separator("2018 May 3 14:07:09") + "\r", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSeparatorLine(c.line), c.separator) << c.line;
}

// A stamp names the time it was made from, in the local zone; in the hour
// that repeats when clocks go back, the later of the two.
TEST(StampTime, ReadsTheStampBackInLocalTime) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // central Europe, rules without zone files
  ::tzset();
  // The last value is 2024 Mar 31 01:00:00 UTC, the second at which these rules jump from 02:00 to
  // 03:00 local time.
  for (std::time_t t : {std::time_t{1525356429}, std::time_t{0}, std::time_t{1703980799}, std::time_t{1711846800}})
    EXPECT_EQ(stampTime(timestamp(t)), t) << timestamp(t);
  // 2023 Oct 29 02:30:00 happened twice: at 00:30 and at 01:30 UTC.
  EXPECT_EQ(timestamp(1698539400), "2023 Oct 29 02:30:00");
  EXPECT_EQ(timestamp(1698543000), "2023 Oct 29 02:30:00");
  EXPECT_EQ(stampTime("2023 Oct 29 02:30:00"), 1698543000);
  // Second 60 runs on into the next minute, here the first second of 2017.
  EXPECT_EQ(stampTime("2016 Dec 31 23:59:60"), *stampTime("2016 Dec 31 23:59:59") + 1);
  EXPECT_EQ(stampTime("2018 May 03 14:07:09"), std::nullopt);
  EXPECT_EQ(stampTime(""), std::nullopt);
  old ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
