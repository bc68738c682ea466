// SPDX-License-Identifier: MIT
// The change-log format, defined once for pagewatch, which writes it, and
// for every program that reads it.
//
// A change log, ./diff/LAST_diff, is a sequence of records, appended and
// never rewritten. A record is a separator line followed directly by the
// output of `diff NAME_new NAME` for that run (nothing when no diff ran or
// the snapshots were equal). A separator line is SeparatorLead underscores,
// " ", a time stamp, " ", SeparatorTrail underscores and "\n"; the time
// stamp is local time to the second, "2018 May 3 14:07:09": four-digit
// year, English month abbreviation whatever the locale, day without a
// leading zero, two-digit hour, minute and second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace pagewatch::records {

// A score below this makes pagewatch log the diff of the two snapshots.
inline constexpr int64_t DiffScoreThreshold = 90;

inline constexpr size_t SeparatorLead = 33;
inline constexpr size_t SeparatorTrail = 34;

// The time stamp of when, in local time: "2018 May 3 14:07:09".
std::string timestamp(std::time_t when);

// The separator line of a record stamped stamp, "\n" included.
std::string separatorLine(std::string_view stamp);

// Whether line, without its "\n", is a separator line: the exact form above,
// a time stamp with fields in range (60 seconds for a leap second) and
// nothing around it.
bool isSeparatorLine(std::string_view line);

// The time stamp inside a separator line (with or without its "\n"); the
// line must pass isSeparatorLine.
std::string_view stampOfSeparator(std::string_view line);

// The time a stamp names, in local time. A stamp in the hour that repeats
// when clocks go back names two times: the later one is returned, so that a
// record is never taken for older than it is. nullopt for a stamp that is
// not of the form above.
std::optional<std::time_t> stampTime(std::string_view stamp);

}  // namespace pagewatch::records
