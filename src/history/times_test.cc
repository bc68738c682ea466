// SPDX-License-Identifier: MIT
#include "history/times.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "records/record_format.h"

namespace pagewatch::history {
namespace {

// Sets the time zone of the whole process while it lives, so instances must not overlap between
// threads. A TZ that was empty before is unset afterwards, just like a missing one.
class InZone {
 public:
  explicit InZone(const char* zone) {
    // Copied, because the setenv below may invalidate the pointer getenv gave.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~InZone() {
    if (old_.empty()) ::unsetenv("TZ");
    else ::setenv("TZ", old_.c_str(), 1);
    ::tzset();
  }

 private:
  std::string old_;
};

TEST(Times, StampsAndOffsetsAcrossZonesAndClockChanges) {
  struct Case {
    const char* zone;
    const char* stamp;
    const char* rfc;
  };
  // The caches in times.cc are keyed by hour, not by zone, and outlive each InZone. A new case
  // therefore needs a stamp hour and a UTC hour that no case in another zone has used, or it may
  // get that zone's result.
  const Case cases[] = {
      {"UTC", "2018 May 3 14:07:09", "2018-05-03T14:07:09+00:00"},
      {"Europe/Berlin", "2026 Mar 29 01:59:59", "2026-03-29T01:59:59+01:00"},
      {"Europe/Berlin", "2026 Mar 29 03:00:00", "2026-03-29T03:00:00+02:00"},
      {"Europe/Berlin", "2026 Oct 25 02:30:00", "2026-10-25T02:30:00+01:00"},  // the later reading
      {"Asia/Kolkata", "2026 Jan 1 10:59:30", "2026-01-01T10:59:30+05:30"},
      {"America/St_Johns", "2026 Jan 1 00:15:00", "2026-01-01T00:15:00-03:30"},
      {"Australia/Lord_Howe", "2026 Apr 5 01:45:00", "2026-04-05T01:45:00+10:30"},
  };
  for (const Case& c : cases) {
    const InZone zone(c.zone);
    const std::optional<std::time_t> when = stampTimeOf(c.stamp);
    ASSERT_TRUE(when) << c.stamp;
    // Compares the cached path with the direct conversion, so a wrong hour start or minute sum
    // shows up here.
    EXPECT_EQ(when, records::stampTime(c.stamp)) << c.zone << " " << c.stamp;
    EXPECT_EQ(rfc3339(*when), c.rfc) << c.zone;
  }
}

TEST(Times, DurationsInWords) {
  EXPECT_EQ(durationInWords(0), "under a minute");
  EXPECT_EQ(durationInWords(61), "1 minute");
  EXPECT_EQ(durationInWords(3 * 86400 + 4 * 3600 + 59), "3 days 4 hours");
  // The zero hours still use up the second unit, so the loop stops before it gets to the 2
  // minutes.
  EXPECT_EQ(durationInWords(86400 + 120), "1 day");
  EXPECT_EQ(durationInWords(7200 + 300), "2 hours 5 minutes");
}

}  // namespace
}  // namespace pagewatch::history
