// SPDX-License-Identifier: MIT
#include "history/times.h"

#include <cstdio>
#include <cstdlib>

namespace pagewatch::history {

std::string rfc3339(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  const long offset = local.tm_gmtoff / 60;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return text;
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
    words += std::to_string(n) + " " + unit.name + (n == 1 ? "" : "s");
  }
  return words.empty() ? "under a minute" : words;
}

}  // namespace pagewatch::history
