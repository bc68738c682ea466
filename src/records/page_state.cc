// SPDX-License-Identifier: MIT
#include "records/page_state.h"

#include <utility>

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

namespace {

// Whether hunks remove a whole page and add nothing: a page's return after
// an outage, told without the page now.
bool removesWholePage(const std::vector<Hunk>& hunks) {
  return hunks.size() == 1 && hunks[0].nowStart == 0 && hunks[0].beforeLines.empty() && !hunks[0].nowLines.empty();
}

}  // namespace

UnifiedDiff RecordWalk::Reading::diff(std::string_view name, size_t maxLines) const {
  if (asLogged) return diffAsLogged(logged_, maxLines);
  if (hunks_ == nullptr) return {};
  if (cursor_ != nullptr) return unifiedDiff(name, *hunks_, *cursor_, DefaultContext, maxLines);
  return unifiedDiff(name, *hunks_, now_, DefaultContext, maxLines);
}

std::string_view RecordWalk::Reading::pageNow(std::string& store) const {
  if (now_ == nullptr) return cursorText_;
  store = joinLines(*now_);
  return store;
}

std::string RecordWalk::Reading::pageBefore() const {
  return joinLines(rebuildBefore(now_ != nullptr ? *now_ : splitLines(cursorText_), *hunks_).before);
}

RecordWalk::RecordWalk(std::optional<std::string_view> snapshot, Settled settled)
    : settled_(std::move(settled)),
      snapshot_(snapshot.value_or("")),
      cursor_(snapshot_),
      known_(snapshot.has_value()) {}

// Brings now_ to the page now of the record at hand: the snapshot's lines,
// with the hunks of the newer record applied (they fit it).
void RecordWalk::catchUp() {
  if (!split_) now_ = splitLines(snapshot_);
  split_ = true;
  if (toApply_) now_ = rebuildBefore(now_, *toApply_).before;
  toApply_.reset();
}

void RecordWalk::emit(Reading& reading, std::string_view logged, const std::vector<Hunk>* hunks, bool withContext) {
  reading.logged_ = logged;
  reading.hunks_ = hunks;
  reading.withContext = withContext;
  if (withContext && split_) reading.now_ = &now_;
  else if (withContext) reading.cursor_ = &cursor_, reading.cursorText_ = snapshot_;
  settled_(reading);
}

void RecordWalk::settleHeld(const Lines* beforeOutage) {
  if (!held_) return;
  Held held = std::move(*held_);
  held_.reset();
  Reading reading;
  reading.id = held.id;
  reading.withContext = held.nowKnown || beforeOutage != nullptr;
  reading.now_ = reading.withContext ? &held.now : nullptr;
  reading.hunks_ = &held.hunks;
  if (beforeOutage == nullptr) {
    reading.state = PageState::Changed;
  } else if (*beforeOutage == held.now) {
    reading.state = PageState::Unchanged;
    reading.hunks_ = nullptr;
  } else {
    reading.state = PageState::Back;
    held.hunks = diffLines(held.now, *beforeOutage);
  }
  settled_(reading);
}

void RecordWalk::step(size_t id, std::string_view diff) {
  Reading reading;
  reading.id = id;
  reading.state = PageState::Changed;
  const std::optional<std::vector<Hunk>> hunks = parseNormalDiff(diff);
  if (!hunks) {
    settleHeld(nullptr);
    reading.binary = isBinaryDiff(diff);
    reading.asLogged = !reading.binary;
    emit(reading, diff, nullptr, false);
    known_ = false;
    toApply_.reset();
    return;
  }
  if (known_ && toApply_) catchUp();
  std::optional<size_t> nowLines;  // of the page now, when the hunks fit it
  if (known_ && !(split_ ? misfitOf(now_, *hunks) : misfitOf(cursor_, *hunks)))
    nowLines = split_ ? now_.size() : cursor_.size();
  size_t beforeLines = nowLines.value_or(0);
  for (const Hunk& h : *hunks) beforeLines = beforeLines + h.beforeLines.size() - h.nowLines.size();
  if (nowLines && *nowLines == 0 && beforeLines > 0) {
    catchUp();
    Lines before = rebuildBefore(now_, *hunks).before;
    settleHeld(&before);
    reading.state = PageState::Emptied;
    reading.emptiedLines = beforeLines;
    emit(reading, diff, nullptr, true);
    now_ = std::move(before);
    return;
  }
  settleHeld(nullptr);
  if (nowLines ? beforeLines == 0 : removesWholePage(*hunks)) {
    if (nowLines) catchUp();
    held_ = Held{id, *hunks, nowLines ? now_ : (*hunks)[0].nowLines, nowLines.has_value()};
    split_ = known_ = true;
    now_.clear();
    return;
  }
  emit(reading, diff, &*hunks, nowLines.has_value());
  known_ = nowLines.has_value();
  if (known_) toApply_ = *hunks;
}

void RecordWalk::finish() { settleHeld(nullptr); }

std::optional<PageState> notStored(int64_t score, bool hasDiff, bool snapshotSigns) {
  if (score < DiffScoreThreshold && !hasDiff && snapshotSigns) return PageState::NotStored;
  return std::nullopt;
}

}  // namespace pagewatch::records
