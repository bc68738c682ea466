// SPDX-License-Identifier: MIT
// Finding records in a change log (record_format.h), from its end.
//
// A separator counts only as a whole line (at the start of the log or after
// a "\n") that passes isSeparatorLine. pagewatch logs diff's normal format,
// every line of which begins with "<", ">", "-", "\" or a digit, so no line
// of a record's diff can pass for a separator, whatever the pages hold. A
// record that a failed write cut short leaves the next separator in
// mid-line; it then counts as part of the cut record.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewatch::records {

// The record that is back records before the newest (0 the newest), from
// its separator line up to the next record or the end, in text: the end of a
// log, or the whole of it when wholeLog is set (only then can a separator at
// the start of text be told from the tail of a longer line). nullopt when
// text holds too few separator lines.
std::optional<std::string_view> recordIn(std::string_view text, size_t back, bool wholeLog);

// Every record of a whole log, oldest first. Bytes before the first
// separator line (a log that does not start with one) belong to no record.
std::vector<std::string_view> recordsIn(std::string_view wholeLog);

// The parts of a record as recordIn and recordsIn hand it out.
std::string_view stampOfRecord(std::string_view record);  // its separator's time stamp
std::string_view diffOfRecord(std::string_view record);   // what follows its separator line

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

// The records back, back + step, back + 2 step, ... (step at least 1)
// before the newest in the change log at path, handed to visit in turn until it returns false or the
// log has no more, in one read of the log from its end, as readRecord reads
// it. A record is valid during its visit only. "cannot read PATH: REASON"
// when the log cannot be read; nullopt otherwise, however many were visited.
using RecordVisit = std::function<bool(std::string_view record)>;
std::optional<std::string> visitRecordsBack(const std::string& path, size_t back, size_t step, const RecordVisit& visit,
                                            size_t firstChunk = 1 << 16);

}  // namespace pagewatch::records
