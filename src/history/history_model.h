// SPDX-License-Identifier: MIT
// What the site shows of a page: its changes and what its last run did.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace pagewatch::history {

// Where a change's record is: its place in its log, 1 the oldest, and which
// log holds it.
struct RecordPlace {
  size_t ordinal = 0;
  bool companion = false;  // the companions' log (workdir::companionLogPath), not pagewatch's
  bool operator==(const RecordPlace&) const = default;
};

// The records that the site shows: those whose diff has lines.
enum class ChangeKind {
  Changed,   // the page changed
  Back,      // back after runs that came back empty, and not as it was before them
  BackSame,  // back after runs that came back empty, as it was before them
  Emptied,   // the command printed nothing, the page before it had lines
  Binary,    // the page changed, but diff took a snapshot for binary and logged none of its lines
};

// How a change is shown under the page's rules (pagewatch.rules), which
// apply to a change whose page before and page now are known and hold
// line rules: what they leave, or noise when they leave nothing.
enum class Ruling {
  Whole,  // no rule applies: the change as logged
  Ruled,  // the lines the rules leave, counted in added and removed
  Noise,  // nothing left: shown greyed and folded, added and removed those of the whole change
};

struct Change {
  size_t ordinal;     // the record's place in its log, 1 the oldest
  std::string stamp;  // the record's time stamp, as logged
  std::time_t time;   // the stamp as local time
  ChangeKind kind;
  size_t added = 0, removed = 0;  // lines, from the page before to the page now
  size_t diffLines = 0;           // of its unified diff, headers included
  size_t emptiedLines = 0;        // Emptied: how many lines the page had before
  bool raw = false;               // its diff is not diff's normal format (nor Binary's line): shown as logged
  bool companion = false;         // its record is in the companions' log: a change pagewatch logged no diff of
  Ruling ruling = Ruling::Whole;
  std::vector<std::string> warnings;  // of its rules, "pagewatch.rules:LINE: ...": a within that matched nothing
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
