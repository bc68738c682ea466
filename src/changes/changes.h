// SPDX-License-Identifier: MIT
// pagewatch-changes: what changed, from a pagewatch report read in
// pagewatch's working directory.
//
// A report is lines "./results/NAME: SCORE\n" and one empty line at its end.
// NAME may hold any byte but "\n", ": " included, so the score is what
// follows the last ": ". Every line scoring below 90 is copied to the output
// and followed by the page's record of that run, taken from its change log
// ./diff/LAST_diff, named as pagewatch names it. Lines at 90 or above add
// nothing, so a report without a change gives no output at all.
//
// pagewatch appends one record for every report line, whatever its score, in
// report order, and prints the report only when every log is written. So of
// k report lines whose names share a log (a/x and b/x, or one name twice) the
// last shows the log's newest record, the one before it the record before
// that, and each page gets its own.
//
// What cannot be shown goes to standard error: a line that is not a report
// line, unchanged; for a page whose record cannot be read, one message that
// names it, its report line still being in the output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pagewatch::changes {

struct PageScore {
  std::string snapshotPath;  // "./results/NAME"
  int64_t score;
};

// The snapshot path and score of a report line, "\n" included; nullopt for
// anything else.
std::optional<PageScore> parseReportLine(std::string_view line);

struct ChangesOutput {
  std::string out;
  std::string err;
  bool complete;  // nothing went to err
};

// The output for report, reading the change logs relative to the working
// directory.
ChangesOutput changesOf(std::string_view report);

}  // namespace pagewatch::changes
