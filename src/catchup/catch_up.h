// SPDX-License-Identifier: MIT
// The catch-up that pagewatch-changes and pagewatch-history make first: for
// every page of the watch list, the change since the companions last saw it
// that pagewatch's log does not hold (a change that scored 90 or more, a
// binary one) is appended to the companions' own log of the page, and the
// page as last seen moves on to the snapshot now. So pagewatch's log and
// the companions' log together, in time order, turn the page as last seen
// into the page now, record by record.
//
// A companions' record carries the stamp of pagewatch's record of the run
// whose change it tells, and is the older of the two. It is complete on disk
// before the page as last seen moves, and a record already at the log's end,
// whole or cut short, is not written again: a call killed at any moment
// loses no change, and the next writes none twice.
#pragma once

#include <string>
#include <vector>

#include "workdir/watch_list.h"

namespace pagewatch::catchup {

struct CatchUpResult {
  std::string messages;  // one a line, without the program's name
  bool complete = true;  // false when a page could not be caught up
};

// Catches up every distinct name of entries, the watch list as
// pairEntries gives it, in the working directory. The caller holds the run
// lock on results/, so that no run is half done meanwhile. A page that
// fails says why in a message and keeps its page as last seen, so that the
// next call tries again; the other pages go on. Writes only under
// workdir::StateDir, never into results/ or diff/.
CatchUpResult catchUp(const std::vector<WatchEntry>& entries);

}  // namespace pagewatch::catchup
