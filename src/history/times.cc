// SPDX-License-Identifier: MIT
#include "history/times.h"

#include <cstdio>
#include <cstdlib>

#include "cli/words.h"
#include "records/record_format.h"

namespace pagewatch::history {

namespace {

long offsetAt(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return local.tm_gmtoff;
}

// The local time of when, from a cache of the UTC hour last asked for:
// converting is costly, and a site's times come in runs of the same hour.
// One cache for each thread that renders pages.
// An hour in which the offset changes, or whose local minutes run past
// the hour's end, is converted exactly.
std::tm localTime(std::time_t when) {
  thread_local std::time_t cachedHour = -1;
  thread_local std::tm hourStart{};
  thread_local bool uniform = false;
  const std::time_t hour = when - ((when % 3600) + 3600) % 3600;
  if (hour != cachedHour) {
    ::localtime_r(&hour, &hourStart);
    uniform = hourStart.tm_gmtoff == offsetAt(hour + 3599);
    cachedHour = hour;
  }
  std::tm local = hourStart;
  const int seconds = static_cast<int>(when - hour) + hourStart.tm_min * 60 + hourStart.tm_sec;
  local.tm_min = seconds / 60;
  local.tm_sec = seconds % 60;
  if (!uniform || local.tm_min >= 60) ::localtime_r(&when, &local);
  return local;
}

}  // namespace

std::string rfc3339(std::time_t when) {
  const std::tm local = localTime(when);
  const long offset = local.tm_gmtoff / 60;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                std::labs(offset) / 60, std::labs(offset) % 60);
  return text;
}

std::optional<std::time_t> stampTimeOf(std::string_view stamp) {
  // "2018 May 3 14:07:09": the hour is all but the last six bytes.
  // An hour that does not exist, or in which the offset changes, is
  // converted stamp by stamp.
  thread_local std::string cachedHour;
  thread_local std::optional<std::time_t> hourStart;
  if (stamp.size() < 6 || stamp[stamp.size() - 3] != ':' || stamp[stamp.size() - 6] != ':')
    return records::stampTime(stamp);
  const std::string_view hour = stamp.substr(0, stamp.size() - 6);
  if (hour != cachedHour) {
    cachedHour = hour;
    hourStart = records::stampTime(std::string(hour) + ":00:00");
    if (hourStart && offsetAt(*hourStart) != offsetAt(*hourStart + 3600)) hourStart.reset();
  }
  const int minute = (stamp[stamp.size() - 5] - '0') * 10 + (stamp[stamp.size() - 4] - '0');
  const int second = (stamp[stamp.size() - 2] - '0') * 10 + (stamp[stamp.size() - 1] - '0');
  if (!hourStart) return records::stampTime(stamp);
  return *hourStart + static_cast<std::time_t>(minute) * 60 + second;
}

std::string durationInWords(std::time_t seconds) {
  struct Unit {
    const char* name;
    std::time_t seconds;
  };
  static constexpr Unit units[] = {{"day", 86400}, {"hour", 3600}, {"minute", 60}};
  std::string words;
  int shown = 0;
  for (const Unit& unit : units) {
    const std::time_t n = seconds / unit.seconds;
    if (n == 0 && shown == 0) continue;
    if (++shown > 2) break;
    seconds %= unit.seconds;
    if (n == 0) continue;
    if (!words.empty()) words += ' ';
    words += counted(static_cast<uint64_t>(n), unit.name, std::string(unit.name) + "s");
  }
  return words.empty() ? "under a minute" : words;
}

}  // namespace pagewatch::history
