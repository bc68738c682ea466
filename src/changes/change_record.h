// SPDX-License-Identifier: MIT
// The records of a change log, as pagewatch appends them: each one a
// separator line, "_" x 33, " ", a time stamp such as "2018 May 3 14:07:09",
// " ", "_" x 34 and "\n", followed directly by that run's diff output.
//
// A separator counts only as a whole line (at the start of the log or after
// a "\n") with a time stamp of exactly pagewatch's form. pagewatch logs diff's
// normal format, every line of which begins with "<", ">", "-", "\" or a
// digit, so no line of a record's diff can pass for a separator, whatever the
// pages hold. A record that a failed write cut short leaves the next
// separator in mid-line; it then counts as part of the cut record.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pagewatch::changes {

// Whether line, without its "\n", is a separator line.
bool isSeparatorLine(std::string_view line);

// The record that is back records before the newest (0 the newest), from
// its separator line up to the next record or the end, in text: the end of a
// log, or the whole of it when wholeLog is set (only then can a separator at
// the start of text be told from the tail of a longer line). nullopt when
// text holds too few separator lines.
std::optional<std::string_view> recordIn(std::string_view text, size_t back, bool wholeLog);

// A record read from a change log, or why it could not be, in words that
// name the log: "cannot read PATH: REASON" with the system's description of
// a failed open or read, or "PATH holds no record of this run".
struct RecordRead {
  std::string record;
  std::optional<std::string> error;
};

// The record back records before the newest in the change log at path. Reads
// only as much of the log's end as it needs, firstChunk bytes and then twice
// as much each time, since a log only ever grows.
RecordRead readRecord(const std::string& path, size_t back, size_t firstChunk = 1 << 16);

}  // namespace pagewatch::changes
