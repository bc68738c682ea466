// SPDX-License-Identifier: MIT
// What the site shows of a page: its changes, each with the diff from the
// page before to the page now. The views point into the change log and the
// snapshots that the reader holds while a page is rendered.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace pagewatch::history {

// The records that the site shows: those whose diff has lines.
enum class ChangeKind {
  Changed,   // the page changed
  Back,      // back after runs that came back empty, and not as it was before them
  BackSame,  // back after runs that came back empty, as it was before them
  Emptied,   // the command printed nothing, the page before it had lines
};

struct DiffLine {
  char mark;  // '-' a line that was, '+' a line that is now, ' ' context
  std::string_view text;
};

// A hunk of a unified diff: "@@ -oldStart,oldCount +newStart,newCount @@".
struct DiffHunk {
  size_t oldStart, oldCount, newStart, newCount;
  std::vector<DiffLine> lines;
};

struct Change {
  size_t ordinal;          // the record's place in its log, 1 the oldest
  std::string_view stamp;  // the record's time stamp, as logged
  std::time_t time;        // the stamp as local time
  ChangeKind kind;
  size_t added = 0, removed = 0;  // lines, from the page before to the page now
  size_t emptiedLines = 0;        // Emptied: how many lines the page had before
};

// What the last run did to the page, as far as the site tells it.
enum class LastRun {
  None,       // the log holds no record
  Stored,     // the page was stored as usual
  Emptied,    // it came back empty (and maybe runs before it too)
  NotStored,  // its page could not be stored
  NoRecord,   // the log holds no record of the last run
};

}  // namespace pagewatch::history
