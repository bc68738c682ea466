// SPDX-License-Identifier: MIT
#include "records/page_state.h"

#include "records/record_format.h"

namespace pagewatch::records {

std::string_view stateName(PageState state) {
  switch (state) {
    case PageState::Unchanged:
      return "unchanged";
    case PageState::Changed:
      return "changed";
    case PageState::Emptied:
      return "emptied";
    case PageState::Back:
      return "back";
    case PageState::NotStored:
      return "not-stored";
    case PageState::NoRecord:
      return "no-record";
  }
  return "";
}

bool isRecordOfRun(std::string_view stamp, std::time_t snapshotTime) {
  // As a rule the record is stamped in the second its snapshot was written:
  // one conversion of local time tells, where reading the stamp takes two.
  if (stamp == timestamp(snapshotTime)) return true;
  const std::optional<std::time_t> when = stampTime(stamp);
  return when && isRecordOfRun(*when, snapshotTime);
}

// The second is the most that a stamp read from a coarser clock than the
// file system's lags behind the snapshot; an older record is a run's before.
bool isRecordOfRun(std::time_t stampTime, std::time_t snapshotTime) { return stampTime + 1 >= snapshotTime; }

PageState recordState(bool hasDiff, bool nowEmpty, bool beforeEmpty) {
  if (!hasDiff) return PageState::Unchanged;
  if (nowEmpty && !beforeEmpty) return PageState::Emptied;
  if (beforeEmpty && !nowEmpty) return PageState::Back;
  return PageState::Changed;
}

std::optional<PageState> notStored(int64_t score, bool hasDiff, bool snapshotSigns) {
  if (score < DiffScoreThreshold && !hasDiff && snapshotSigns) return PageState::NotStored;
  return std::nullopt;
}

}  // namespace pagewatch::records
