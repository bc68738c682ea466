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
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/page_state.h"
#include "records/unified_diff.h"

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
  std::optional<std::string> time;   // the record's stamp
  records::UnifiedDiff diff;         // for Changed and Back; removed holds the lines an emptied page had
  bool binary = false;               // Changed, and diff took the snapshots for binary files: no lines
  std::string note;                  // for Emptied, NotStored, NoRecord and binary: the sentence a person reads
  std::optional<std::string> error;  // what could not be read, for standard error
};

// Whether a page in this state is shown.
bool isShown(records::PageState state);

// Looks at the page's record and snapshot, relative to the working
// directory. maxLines as in records::unifiedDiff.
PageChange examinePage(const PageLine& line, size_t maxLines);

}  // namespace pagewatch::changes
