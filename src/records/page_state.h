// SPDX-License-Identifier: MIT
// What happened to a page in one run, as far as its record and its
// snapshots tell.
//
//   Unchanged  the record has no diff lines, whatever the score.
//   Changed    the record has diff lines.
//   Emptied    the snapshot now is empty, the one before was not: as a rule
//              a failed fetch. The record holds every line of the snapshot
//              before, so it can be rebuilt.
//   Back       the snapshot before was empty, the one now is not, and an
//              earlier record emptied the page: whether it changed across
//              the outage is told by the snapshot now against the one that
//              emptied record rebuilds.
//   NotStored  the page of this run could not be stored (a full or
//              read-only results/): the score is below 90 and the record
//              empty although the stored snapshot can be signed, so an
//              equal page would have scored 100 and a different one would
//              have had a diff.
//   NoRecord   the log holds no record of this run: its newest record is
//              older than the stored snapshot (beyond the second of lag
//              below), or there is no log.
//
// pagewatch writes the new snapshot before it scores, diffs and stamps the
// record, so a record of a run is never older than the modification time
// (to the second) of the snapshot that run stored. Earlier builds read a
// coarser clock for the stamp than the file system's, which could put it a
// second behind: a record one second older still counts as the run's.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace pagewatch::records {

enum class PageState { Unchanged, Changed, Emptied, Back, NotStored, NoRecord };

// "unchanged", "changed", "emptied", "back", "not-stored", "no-record".
std::string_view stateName(PageState state);

// Whether a record stamped stamp can be of the run that stored a snapshot
// last modified at snapshotTime: its stamp is at most the second of lag
// older. The second form takes the time the stamp names.
bool isRecordOfRun(std::string_view stamp, std::time_t snapshotTime);
bool isRecordOfRun(std::time_t stampTime, std::time_t snapshotTime);

// What a record of this run says: Unchanged, Changed, Emptied or Back (Back
// only as a candidate: the caller still looks for the emptied record
// before it, and without one the page is Changed; with one whose snapshot
// equals the snapshot now, Unchanged). nowEmpty and beforeEmpty tell
// whether the snapshot now and the rebuilt one before are empty.
PageState recordState(bool hasDiff, bool nowEmpty, bool beforeEmpty);

// NotStored for a record without diff lines under a score below 90 while the
// snapshot now can be signed; nullopt otherwise.
std::optional<PageState> notStored(int64_t score, bool hasDiff, bool snapshotSigns);

}  // namespace pagewatch::records
