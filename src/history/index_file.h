// SPDX-License-Identifier: MIT
// index.html: every page of the watch list in its order, with its last
// change, how long before the site's newest change that was, its number of
// changes, what its last run did and a picture of its changes over time;
// then a timeline of the newest changes across pages.
//
// Ages count back from the newest change of the site, not from the time of
// the build, so a build after runs that changed nothing gives the same
// bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "history/history_model.h"
#include "history/page_file.h"

namespace pagewatch::history {

struct PageSummary {
  PagePlan plan;
  std::vector<Change> changes;  // oldest first
  LastRun lastRun;
  std::optional<std::string> error;  // its log could not be read
};

// The index for pages, with at most timelineEntries changes in the timeline.
std::string indexDocument(const std::vector<PageSummary>& pages, size_t timelineEntries);

}  // namespace pagewatch::history
