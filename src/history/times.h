// SPDX-License-Identifier: MIT
// Times of records: the log's stamps are local time to the second. Both
// conversions keep a cache of the hour last converted, for the time zone
// of the process, which does not change while it runs.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace pagewatch::history {

// RFC 3339 with the local UTC offset at that time: "2018-05-03T14:07:09+02:00".
std::string rfc3339(std::time_t when);

// The time a log's stamp names in local time, as records::stampTime gives
// it, from a cache of the hour last asked for (a log's stamps come in runs
// of the same hour, and converting is costly).
std::optional<std::time_t> stampTimeOf(std::string_view stamp);

// A span of seconds in words, to the largest two units: "3 days 4 hours",
// "5 minutes", "under a minute".
std::string durationInWords(std::time_t seconds);

}  // namespace pagewatch::history
