// SPDX-License-Identifier: MIT
#include "history/page_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <map>

#include "history/times.h"
#include "records/hunks.h"
#include "records/page_state.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "records/unified_diff.h"
#include "rules/ruled_change.h"
#include "workdir/files.h"
#include "workdir/hash.h"
#include "workdir/paths.h"

namespace pagewatch::history {
namespace {

Change changeOf(RecordPlace place, std::string_view record) {
  Change change{};
  change.ordinal = place.ordinal;
  change.companion = place.companion;
  change.stamp = std::string(records::stampOfRecord(record));
  change.time = stampTimeOf(change.stamp).value_or(0);
  return change;
}

ChangeKind kindOf(const records::RecordWalk::Reading& reading) {
  using records::PageState;
  if (reading.binary) return ChangeKind::Binary;
  if (reading.state == PageState::Emptied) return ChangeKind::Emptied;
  if (reading.state == PageState::Unchanged) return ChangeKind::BackSame;
  return reading.state == PageState::Back ? ChangeKind::Back : ChangeKind::Changed;
}

// The walk from the newest record back: each change as the records settle
// it (records::RecordWalk), rendered for visit.
class Walk {
 public:
  Walk(std::string_view name, const PageReader::Visit& visit, std::optional<std::string_view> snapshot,
       const rules::PageRules* rules)
      : name_(name),
        visit_(visit),
        rules_(rules),
        records_(snapshot, [this](const records::RecordWalk::Reading& r) { emit(r); }) {}

  void step(size_t j, Change change, std::string_view diff) {
    changes_.emplace(j, std::move(change));
    records_.step(j, diff);
  }
  void finish() { records_.finish(); }

 private:
  void emit(const records::RecordWalk::Reading& reading);
  std::optional<rules::RuledChange> ruled(const records::RecordWalk::Reading& reading) const;

  std::string_view name_;
  const PageReader::Visit& visit_;
  const rules::PageRules* rules_;  // null, or ones with line rules
  records::RecordWalk records_;
  std::map<size_t, Change> changes_;  // stepped, not yet settled
};

void Walk::emit(const records::RecordWalk::Reading& reading) {
  const auto at = changes_.find(reading.id);
  Change change = std::move(at->second);
  changes_.erase(at);
  change.kind = kindOf(reading);
  change.raw = reading.asLogged;
  const records::UnifiedDiff unified = reading.diff(name_, 0);
  if (change.kind == ChangeKind::Emptied) {
    change.emptiedLines = change.removed = reading.emptiedLines;
  } else if (!reading.asLogged) {
    change.added = unified.added;
    change.removed = unified.removed;
  }
  change.diffLines = unified.lines;
  const std::optional<rules::RuledChange> underRules = ruled(reading);
  if (!underRules) return visit_(reading.id, change, unified.text, reading.withContext);
  change.warnings = underRules->warnings;
  change.ruling = underRules->noise() ? Ruling::Noise : Ruling::Ruled;
  if (change.ruling == Ruling::Noise) return visit_(reading.id, change, unified.text, reading.withContext);
  change.added = underRules->diff.added;
  change.removed = underRules->diff.removed;
  change.diffLines = underRules->diff.lines;
  visit_(reading.id, change, underRules->diff.text, reading.withContext);
}

// The change under the rules, when they apply: to a change whose pages are
// known, and that did not bring back a page empty since its first record
// (nothing to compare it with).
std::optional<rules::RuledChange> Walk::ruled(const records::RecordWalk::Reading& reading) const {
  if (rules_ == nullptr || !reading.knowsPages()) return std::nullopt;
  const std::string before = reading.pageBefore();
  if (before.empty()) return std::nullopt;
  std::string store;
  return rules::ruledChange(name_, before, reading.pageNow(store), *rules_, 0);
}

}  // namespace

int readTail(const std::string& path, uint64_t from, FileTail& tail) {
  const ReadHandle file = ReadHandle::regularFile(path);
  if (file.fd() < 0) return file.error();
  if (::fstat(file.fd(), &tail.st) != 0) return errno;
  tail.text.clear();
  workdir::ContentHash hash;
  char buf[1 << 16];
  for (ReadAllResult got{sizeof buf, 0}; got.count == sizeof buf;) {
    got = readAll(file.fd(), buf);
    if (got.error != 0) return got.error;
    std::string_view bytes(buf, got.count);
    if (tail.size < from) {
      const auto head = static_cast<size_t>(std::min<uint64_t>(from - tail.size, bytes.size()));
      hash.add(bytes.substr(0, head));
      tail.size += head;
      if (tail.size == from) {
        tail.headHash = hash.value();
        tail.beforeTail = bytes[head - 1];
      }
      bytes.remove_prefix(head);
    }
    hash.add(bytes);
    tail.text.append(bytes);
    tail.size += bytes.size();
  }
  if (from == 0) tail.headHash = workdir::ContentHash().value();
  tail.hash = hash.value();
  return 0;
}

LastRun lastRunOf(std::string_view newestStamp, bool hasSnapshot, std::time_t snapshotTime, bool snapshotEmpty) {
  if (newestStamp.empty() || !hasSnapshot) return LastRun::None;
  // records::isRecordOfRun, with the converter that keeps the hour: every
  // page of a run asks for nearly the same time.
  const std::optional<std::time_t> when = stampTimeOf(newestStamp);
  if (!when || !records::isRecordOfRun(*when, snapshotTime)) return LastRun::NoRecord;
  return snapshotEmpty ? LastRun::Emptied : LastRun::Stored;
}

PageReader::PageReader(std::string name, std::string_view dir) : name_(std::move(name)) {
  const std::string snapshotPath = workdir::inWorkdir(dir, workdir::snapshotPath(name_));
  logPath_ = workdir::inWorkdir(dir, workdir::changeLogPath(workdir::snapshotPath(name_)));
  readLog(logPath_, log_, logTime_);
  readLog(workdir::inWorkdir(dir, workdir::companionLogPath(name_)), companionLog_, companionLogTime_);
  mergeChanges();
  struct stat st {};
  const int snapshotError = readWhole(snapshotPath, snapshot_, st);
  hasSnapshot_ = snapshotError == 0;
  if (snapshotError == NotRegularFile) snapshotError_ = "cannot read " + snapshotPath + ": " + reasonOf(snapshotError);
  if (hasSnapshot_) snapshotTime_ = st.st_mtime;
  else snapshot_.clear();
}

PageReader::PageReader(std::string name, std::string logPath, std::string log, std::string companionLog,
                       const std::optional<std::string>& snapshot, std::time_t snapshotTime)
    : name_(std::move(name)),
      logPath_(std::move(logPath)),
      log_(std::move(log)),
      companionLog_(std::move(companionLog)),
      snapshot_(snapshot.value_or("")),
      hasSnapshot_(snapshot.has_value()),
      snapshotTime_(snapshotTime) {
  mergeChanges();
}

// A missing log is an empty one; one that cannot be read is named.
void PageReader::readLog(const std::string& path, std::string& log, int64_t& time) {
  struct stat st {};
  if (const int error = readWhole(path, log, st); error != 0) {
    log.clear();
    if (error == ENOENT) return;
    const std::string line = "cannot read " + path + ": " + reasonOf(error);
    error_ = error_ ? *error_ + "\n" + line : line;
  } else {
    time = nanosecondsOf(st.st_mtim);
  }
}

namespace {

// Before which of pagewatch's records each of the companions' records goes
// (records.size() for after them all), both logs being in time order. A
// companions' record tells the change of a run whose record in pagewatch's
// log holds no text diff, and carries its stamp; when runs within one
// second share a stamp, the companions' records of that stamp go with the
// records without a text diff of that stamp, newest with newest, and any
// left over before the first record of the stamp.
std::vector<size_t> anchorsOf(const std::vector<std::string_view>& records,
                              const std::vector<std::string_view>& companions) {
  const auto timeOf = [](std::string_view record) { return stampTimeOf(records::stampOfRecord(record)).value_or(0); };
  const auto untold = [](std::string_view record) {
    const std::string_view diff = records::diffOfRecord(record);
    return diff.empty() || records::isBinaryDiff(diff);
  };
  std::vector<size_t> anchors;
  size_t r = 0;
  for (size_t c = 0; c < companions.size();) {
    const std::string_view stamp = records::stampOfRecord(companions[c]);
    size_t last = c;  // one past this stamp's companions' records
    while (last < companions.size() && records::stampOfRecord(companions[last]) == stamp) ++last;
    for (; r < records.size() && timeOf(records[r]) < timeOf(companions[c]); ++r) {}
    size_t end = r;  // one past pagewatch's records of this stamp
    while (end < records.size() && records::stampOfRecord(records[end]) == stamp) ++end;
    std::vector<size_t> group(last - c, r);
    for (size_t k = last - c, p = end; k > 0 && p-- > r;)
      if (untold(records[p])) group[--k] = p;
    anchors.insert(anchors.end(), group.begin(), group.end());
    c = last;
  }
  return anchors;
}

}  // namespace

// The records with diff lines of both logs, merged in time order, each
// log's own order kept; a record of pagewatch's that only says diff took
// the page for binary is left out where the companions' record of its run
// tells its lines.
void PageReader::mergeChanges() {
  records_ = records::recordsIn(log_);
  companionRecords_ = records::recordsIn(companionLog_);
  const std::vector<size_t> anchors = anchorsOf(records_, companionRecords_);
  size_t ours = 0;  // the companions' records taken
  for (size_t r = 0; r <= records_.size(); ++r) {
    bool told = false;
    for (; ours < anchors.size() && anchors[ours] == r; ++ours) {
      if (records::diffOfRecord(companionRecords_[ours]).empty()) continue;
      changes_.push_back({{ours + 1, true}, companionRecords_[ours]});
      told = true;
    }
    if (r == records_.size()) break;
    const std::string_view diff = records::diffOfRecord(records_[r]);
    if (!diff.empty() && !(told && records::isBinaryDiff(diff))) changes_.push_back({{r + 1, false}, records_[r]});
  }
}

std::vector<RecordPlace> PageReader::changePlaces() const {
  std::vector<RecordPlace> places;
  places.reserve(changes_.size());
  for (const Logged& change : changes_) places.push_back(change.place);
  return places;
}

LastRun PageReader::lastRun() const { return lastRunOf(newestStamp(), hasSnapshot_, snapshotTime_, snapshot_.empty()); }

uint64_t PageReader::logHash() const { return workdir::contentHash(log_); }

uint64_t PageReader::companionLogHash() const { return workdir::contentHash(companionLog_); }

uint64_t PageReader::snapshotHash() const { return workdir::contentHash(snapshot_); }

std::string_view PageReader::newestStamp() const {
  return records_.empty() ? std::string_view() : records::stampOfRecord(records_.back());
}

void PageReader::forEachNewestFirst(const Visit& visit, const rules::PageRules* rules) const {
  Walk walk(name_, visit, snapshotText(), rules != nullptr && rules->hasLineRules() ? rules : nullptr);
  for (size_t j = changes_.size(); j-- > 0;)
    walk.step(j, changeOf(changes_[j].place, changes_[j].record), records::diffOfRecord(changes_[j].record));
  walk.finish();
}

}  // namespace pagewatch::history
