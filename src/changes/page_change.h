// SPDX-License-Identifier: MIT
// What happened to one page of a pagewatch report: its state, from its
// report line, its record of the run and its stored snapshot
// (records/page_state.h), and for a page that changed the unified diff from
// the page before to the page now.
//
// pagewatch's record of a run holds no diff lines when the score is 90 or
// more, or when diff took a snapshot for binary: the change is then in the
// companions' own log of the page (workdir::companionLogPath), in a record
// stamped as pagewatch's. Such a record turns the snapshot now into the
// page before as pagewatch's would, so the page is shown exactly as if
// pagewatch had logged it, its lines shown even for a binary page.
//
// The page's rules (rules/rule_file.h) then say what of it is told: a
// change with context under line rules is the ruled change of the page
// before and the page now (rules/ruled_change.h), noise when nothing is
// left; under alert-after or remind-every other than their defaults, an
// outage is counted in runs from the page's records back to the one that
// emptied it, and told only at the runs those rules name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/page_state.h"
#include "records/unified_diff.h"
#include "rules/rule_file.h"

namespace pagewatch::changes {

// A report line's page, and where its record is in its log: back records
// before the newest, every step records further back one of this page's
// earlier runs (step is how many report lines share the log).
struct PageLine {
  std::string snapshotPath;  // "./results/NAME"
  int64_t score = 0;
  size_t back = 0;
  size_t step = 1;
  // The records (as back) of the later report lines of this page, when its
  // name is listed more than once.
  std::vector<size_t> laterOfPage;
};

struct PageChange {
  std::string page;      // NAME
  std::string snapshot;  // "./results/NAME"
  std::string log;       // "./diff/LAST_diff"
  std::optional<std::string>
      recordLog;  // log or the companions' log, whichever holds the diff lines shown; else nullopt
  int64_t score = 0;
  records::PageState state = records::PageState::Unchanged;
  std::optional<std::string> time;    // the record's stamp
  records::UnifiedDiff diff;          // for Changed and Back; removed holds the lines an emptied page had
  bool binary = false;                // Changed, and diff took the snapshots for binary files: no lines
  std::string note;                   // for Emptied, NotStored, NoRecord and binary: the sentence a person reads
  std::optional<std::string> error;   // what could not be read, for standard error
  bool ruled = false;                 // diff is the change under the page's line rules
  std::vector<std::string> warnings;  // the rules' own, "pagewatch.rules:LINE: ..."
  bool quiet = false;                 // nothing to tell: noise, or an outage not told at this run
  // Of an outage counted (Emptied, and Back from one), the runs the page
  // has been (or was) empty, and the stamp of the record that emptied it.
  std::optional<size_t> emptyRuns;
  std::string since;
};

// How a page is shown.
struct View {
  const rules::PageRules& rules;  // the page's
  size_t maxLines;                // as in records::unifiedDiff
  bool sumUpCode;                 // changed script and style lines summed up (the text form)
};

// Whether a page so examined is shown.
bool isShown(const PageChange& c);

// Looks at the page's record and snapshot, relative to the working
// directory.
PageChange examinePage(const PageLine& line, const View& view);

}  // namespace pagewatch::changes
