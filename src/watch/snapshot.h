// SPDX-License-Identifier: MIT
// The snapshot cycle of one watch-list entry: run the command, store its
// page as the new snapshot, compare it with the stored one when there is
// one, then move the new snapshot over the stored one.
//
// The snapshot path only ever changes by that rename, so it always holds a
// whole snapshot: a new snapshot that could not be written in full is
// removed at once and never moved into place. The new snapshot is always a
// file of its own, made afresh. A page that outgrows the memory (running,
// normalising, scoring or diffing it) ends its entry alone, which then
// leaves no new snapshot and touches neither the stored one nor the log.
#pragma once

#include <cstddef>
#include <string>

#include "normaliser/layout_buffer.h"
#include "normaliser/page_text.h"
#include "watch/change_log.h"
#include "watch/signatures.h"

namespace pagewatch {

// The snapshot of a page handed to sink in chunks: the page's layout
// (normaliser::layoutOf) with the line breaks, without ever holding it
// whole. bufferSize is the layout writer's (a test may make
// it small to cut the layout anywhere).
void writeSnapshot(normaliser::PageText page, normaliser::LayoutSink& sink,
                   size_t bufferSize = normaliser::LayoutBuffer::DefaultCapacity);

// snapshotPath is "./results/" followed by the entry's name. The stored
// snapshot that the cycle replaces goes to retired, which closes it while
// the next entry's command runs: one RetiredSnapshots for a whole run.
[[nodiscard]] ChangeReport runAndCompare(const std::string& snapshotPath, const std::string& commandLine,
                                         RetiredSnapshots& retired);

}  // namespace pagewatch
