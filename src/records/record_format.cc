// SPDX-License-Identifier: MIT
#include "records/record_format.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace pagewatch::records {
namespace {

constexpr std::array<std::string_view, 12> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Takes n digits from the front of text into value, when they are there and
// value is at most max.
bool takeNumber(std::string_view& text, size_t n, int max, int& value) {
  if (text.size() < n || !std::all_of(text.begin(), text.begin() + n, isDigit)) return false;
  value = 0;
  for (size_t i = 0; i < n; ++i) value = value * 10 + (text[i] - '0');
  text.remove_prefix(n);
  return value <= max;
}

bool takeText(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

bool takeMonth(std::string_view& text, int& month) {
  for (size_t m = 0; m < Months.size(); ++m) {
    if (takeText(text, Months[m])) {
      month = static_cast<int>(m);
      return true;
    }
  }
  return false;
}

// The day of the month, 1 to 31, without a leading zero.
bool takeDay(std::string_view& text, int& day) {
  if (text.empty() || text[0] == '0') return false;
  const size_t digits = text.size() > 1 && isDigit(text[1]) ? 2 : 1;
  return takeNumber(text, digits, 31, day);
}

// The fields of a stamp into a tm, tm_year and tm_mon counted as mktime wants.
std::optional<std::tm> parseStamp(std::string_view text) {
  std::tm t{};
  const bool ok = takeNumber(text, 4, 9999, t.tm_year) && takeText(text, " ") && takeMonth(text, t.tm_mon) &&
                  takeText(text, " ") && takeDay(text, t.tm_mday) && takeText(text, " ") &&
                  takeNumber(text, 2, 23, t.tm_hour) && takeText(text, ":") && takeNumber(text, 2, 59, t.tm_min) &&
                  takeText(text, ":") && takeNumber(text, 2, 60, t.tm_sec) && text.empty();
  if (!ok) return std::nullopt;
  t.tm_year -= 1900;
  return t;
}

}  // namespace

std::string timestamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%d %s %d %02d:%02d:%02d", local.tm_year + 1900,
                Months[static_cast<size_t>(local.tm_mon)].data(), local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
  return text;
}

std::string separatorLine(std::string_view stamp) {
  std::string line(SeparatorLead, '_');
  line += ' ';
  line += stamp;
  line += ' ';
  line.append(SeparatorTrail, '_');
  line += '\n';
  return line;
}

bool isSeparatorLine(std::string_view line) {
  if (line.size() < SeparatorLead + SeparatorTrail + 2) return false;
  const std::string_view head = line.substr(0, SeparatorLead + 1);
  const std::string_view tail = line.substr(line.size() - SeparatorTrail - 1);
  if (head.find_first_not_of('_') != SeparatorLead || head.back() != ' ') return false;
  if (tail.find_first_not_of('_', 1) != std::string_view::npos || tail.front() != ' ') return false;
  return parseStamp(stampOfSeparator(line)).has_value();
}

std::string_view stampOfSeparator(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line.substr(SeparatorLead + 1, line.size() - SeparatorLead - SeparatorTrail - 2);
}

std::optional<std::time_t> stampTime(std::string_view stamp) {
  const std::optional<std::tm> fields = parseStamp(stamp);
  if (!fields) return std::nullopt;
  const int leap = fields->tm_sec == 60 ? 1 : 0;  // read as :59, or mktime would move the minute
  std::optional<std::time_t> latest;
  for (int dst : {0, 1}) {
    std::tm t = *fields;
    t.tm_sec -= leap;
    t.tm_isdst = dst;
    const std::time_t when = std::mktime(&t);
    // mktime moves a time that does not exist under dst into one that does:
    // only a reading that keeps the stamp's fields names the stamp.
    if (when == -1 || t.tm_mday != fields->tm_mday || t.tm_hour != fields->tm_hour || t.tm_min != fields->tm_min)
      continue;
    if (!latest || when + leap > *latest) latest = when + leap;
  }
  return latest;
}

}  // namespace pagewatch::records
