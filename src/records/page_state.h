// SPDX-License-Identifier: MIT
// What happened to a page in one run, as far as its record and its
// snapshots tell.
//
//   Unchanged  the record has no diff lines, whatever the score; or the page
//              came back after an outage as it was before it (Back).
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

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/hunks.h"
#include "records/lines.h"
#include "records/unified_diff.h"

namespace pagewatch::records {

enum class PageState { Unchanged, Changed, Emptied, Back, NotStored, NoRecord };

// "unchanged", "changed", "emptied", "back", "not-stored", "no-record".
std::string_view stateName(PageState state);

// Whether a record stamped stamp can be of the run that stored a snapshot
// last modified at snapshotTime: its stamp is at most the second of lag
// older. The second form takes the time the stamp names.
bool isRecordOfRun(std::string_view stamp, std::time_t snapshotTime);
bool isRecordOfRun(std::time_t stampTime, std::time_t snapshotTime);

// The records of one page with diff lines, read from the newest back: each
// one's state, and for a return after an outage the page before it. A
// record without diff lines is Unchanged: the page stayed as it was, as far
// as the log knows, so the walk is not told of it.
//
// Each record is read against its page now, the page its run left: the
// stored snapshot for the newest, and for an older one the page before of
// the next newer record, rebuilt. When the hunks do not fit it, the page
// changed without a record in between (a change that scored 90 or more, a
// file edited): the record's page now is unknown, and it is Changed, but
// for a return. A page turns empty and comes back only with a record (an
// empty page never scores 90 against another), so a record that removes a
// whole page and adds nothing is a return without its page now: its page
// before is the empty one, and so the page now of the next older record.
//
// A return (before empty, now not) is held until the next older record:
// when that one fits the empty page and rebuilds lines, it emptied the page
// and the return is Unchanged when the page now equals the one before the
// outage, Back when not; otherwise (or with no older record) the page was
// empty since it was first seen, and the return is Changed.
class RecordWalk {
 public:
  // A record settled.
  class Reading {
   public:
    size_t id = 0;             // as given to step
    PageState state{};         // Changed, Emptied, Back, or Unchanged for a page back as before
    size_t emptiedLines = 0;   // Emptied: the lines of the page before
    bool binary = false;       // Changed: diff took a snapshot for binary (isBinaryDiff), no lines logged
    bool asLogged = false;     // Changed: a diff in no form of two texts, shown as logged
    bool withContext = false;  // the page now is known, so the diff has context

    // The unified diff from the page before to the page now (Changed and
    // Back; for asLogged the diff as logged, for binary none), as
    // records::unifiedDiff cuts it.
    UnifiedDiff diff(std::string_view name, size_t maxLines) const;

    // Whether the pages before and now are known whole: the diff has
    // context and hunks (Changed and Back, neither binary nor asLogged).
    bool knowsPages() const { return withContext && hunks_ != nullptr; }
    // The page now, whole (knowsPages): the snapshot's text itself where
    // it is the page now, else its lines joined into store.
    std::string_view pageNow(std::string& store) const;
    // The page before, whole (knowsPages): the page now, the hunks applied.
    std::string pageBefore() const;

   private:
    friend class RecordWalk;
    std::string_view logged_;
    const std::vector<Hunk>* hunks_ = nullptr;
    const Lines* now_ = nullptr;
    LineCursor* cursor_ = nullptr;
    std::string_view cursorText_;  // the text cursor_ reads
  };
  // Called with each record once settled, newest first; what a Reading
  // refers to is valid during the call only.
  using Settled = std::function<void(const Reading&)>;

  // snapshot: the stored snapshot's text (nullopt for none: the newest
  // record's page now is unknown). It must outlive the walk.
  RecordWalk(std::optional<std::string_view> snapshot, Settled settled);

  // The next older record with diff lines: its diffOfRecord, which must
  // outlive the next step. Settles a return held until it, then this record
  // unless it is a return itself.
  void step(size_t id, std::string_view diff);
  // No older record: settles a return still held.
  void finish();
  // Whether a return is held, for the next older record to settle.
  bool holdsReturn() const { return held_.has_value(); }

 private:
  struct Held {
    size_t id;
    std::vector<Hunk> hunks;  // the record's, then those from the page before the outage
    Lines now;
    bool nowKnown;
  };
  void catchUp();
  void settleHeld(const Lines* beforeOutage);
  void emit(Reading& reading, std::string_view logged, const std::vector<Hunk>* hunks, bool withContext);

  Settled settled_;
  std::string_view snapshot_;
  LineCursor cursor_;
  bool known_, split_ = false;  // split_: now_ holds the page now, else it is the snapshot
  Lines now_;
  std::optional<std::vector<Hunk>> toApply_;  // turn now_ into the next older record's page now
  std::optional<Held> held_;
};

// NotStored for a record without diff lines under a score below 90 while the
// snapshot now can be signed; nullopt otherwise.
std::optional<PageState> notStored(int64_t score, bool hasDiff, bool snapshotSigns);

}  // namespace pagewatch::records
