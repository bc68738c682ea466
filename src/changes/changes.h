// SPDX-License-Identifier: MIT
// pagewatch-changes: what changed, from a pagewatch report read in
// pagewatch's working directory.
//
// A report is lines "./results/NAME: SCORE\n" and one empty line at its end.
// NAME may hold any byte but "\n", ": " included, so the score is what
// follows the last ": ". Each page of the report is in one state
// (records/page_state.h); the pages that are not unchanged are shown, in
// report order, as text for a person or as one JSON object a line. A report
// in which every page is unchanged gives no output at all. The text, a mail,
// opens with a line that sums it up when it shows more than one page, names
// each page's URL under its header, and leaves out diff's "\ No newline at
// end of file" lines, which tell a person nothing of the page.
//
// pagewatch appends one record for every report line, whatever its score, in
// report order, and prints the report only when every log is written. So of
// k report lines whose names share a log (a/x and b/x, or one name twice) the
// last owns the log's newest record, the one before it the record before
// that, and each page gets its own.
//
// The pages' rules (rules/rule_file.h) say what of a change is told: under
// line rules the change of the page before and the page now as they leave
// it, nothing for noise; an outage told at the runs that alert-after and
// remind-every name; in the text form, changed script and style lines
// summed up unless show-code. The JSON form names each page's notify URLs.
//
// What cannot be read goes to err, one message a line without the program's
// name: a line that is not a report line, quoted; the line of an entry with
// an empty name, which no run stores; for a page whose record or snapshot
// cannot be read, one message that names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "rules/rule_file.h"

namespace pagewatch::changes {

struct PageScore {
  std::string snapshotPath;  // "./results/NAME"
  int64_t score;
};

// The snapshot path and score of a report line, "\n" included; nullopt for
// anything else.
std::optional<PageScore> parseReportLine(std::string_view line);

enum class Form {
  Text,  // each shown page as a header line and its diff or note, pages apart by an empty line
  Json,  // each shown page as one JSON object on a line of its own
  Raw,   // each page below 90 as its report line and its newest record as logged
};

struct Options {
  Form form = Form::Text;
  size_t maxLines = 200;  // diff lines shown per page; 0 for all
  rules::RuleFile rules;  // what is told of each page (none for Raw)
  // The URL of each page, by name, whose watch-list command fetches one
  // with curl (workdir/command_line.h): the text form names it.
  std::map<std::string, std::string> urls;
};

struct ChangesOutput {
  std::string out;
  std::string err;
  bool complete;  // nothing went to err
};

// The output for report, reading the change logs and snapshots relative to
// the working directory.
ChangesOutput changesOf(std::string_view report, const Options& options);

}  // namespace pagewatch::changes
