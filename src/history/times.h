// SPDX-License-Identifier: MIT
// Times of records: the log's stamps are local time to the second.
#pragma once

#include <ctime>
#include <string>

namespace pagewatch::history {

// RFC 3339 with the local UTC offset at that time: "2018-05-03T14:07:09+02:00".
std::string rfc3339(std::time_t when);

// A span of seconds in words, to the largest two units: "3 days 4 hours",
// "5 minutes", "under a minute".
std::string durationInWords(std::time_t seconds);

}  // namespace pagewatch::history
