// SPDX-License-Identifier: MIT
#include "history/page_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "history/times.h"
#include "records/hunks.h"
#include "records/page_state.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "records/unified_diff.h"
#include "workdir/files.h"
#include "workdir/hash.h"
#include "workdir/paths.h"

namespace pagewatch::history {
namespace {

Change changeOf(size_t ordinal, std::string_view record) {
  Change change{};
  change.ordinal = ordinal;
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
  Walk(std::string_view name, const PageReader::Visit& visit, std::optional<std::string_view> snapshot)
      : name_(name), visit_(visit), records_(snapshot, [this](const records::RecordWalk::Reading& r) { emit(r); }) {}

  void step(size_t j, Change change, std::string_view diff) {
    changes_.emplace(j, std::move(change));
    records_.step(j, diff);
  }
  void finish() { records_.finish(); }

 private:
  void emit(const records::RecordWalk::Reading& reading);

  std::string_view name_;
  const PageReader::Visit& visit_;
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
  visit_(reading.id, change, unified.text, reading.withContext);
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

PageReader::PageReader(std::string name) : name_(std::move(name)) {
  const std::string snapshotPath = workdir::snapshotPath(name_);
  logPath_ = workdir::changeLogPath(snapshotPath);
  struct stat st {};
  if (const int error = readWhole(logPath_, log_, st); error != 0) {
    log_.clear();
    if (error != ENOENT) error_ = "cannot read " + logPath_ + ": " + reasonOf(error);
  } else {
    logTime_ = nanosecondsOf(st.st_mtim);
  }
  records_ = records::recordsIn(log_);
  const int snapshotError = readWhole(snapshotPath, snapshot_, st);
  hasSnapshot_ = snapshotError == 0;
  if (snapshotError == NotRegularFile) snapshotError_ = "cannot read " + snapshotPath + ": " + reasonOf(snapshotError);
  if (hasSnapshot_) snapshotTime_ = st.st_mtime;
  else snapshot_.clear();
}

PageReader::PageReader(std::string name, std::string logPath, std::string log,
                       const std::optional<std::string>& snapshot, std::time_t snapshotTime)
    : name_(std::move(name)),
      logPath_(std::move(logPath)),
      log_(std::move(log)),
      snapshot_(snapshot.value_or("")),
      hasSnapshot_(snapshot.has_value()),
      snapshotTime_(snapshotTime),
      records_(records::recordsIn(log_)) {}

std::vector<size_t> PageReader::changeOrdinals() const {
  std::vector<size_t> ordinals;
  for (size_t r = 0; r < records_.size(); ++r)
    if (!records::diffOfRecord(records_[r]).empty()) ordinals.push_back(r + 1);
  return ordinals;
}

LastRun PageReader::lastRun() const { return lastRunOf(newestStamp(), hasSnapshot_, snapshotTime_, snapshot_.empty()); }

uint64_t PageReader::logHash() const { return workdir::contentHash(log_); }

uint64_t PageReader::snapshotHash() const { return workdir::contentHash(snapshot_); }

std::string_view PageReader::newestStamp() const {
  return records_.empty() ? std::string_view() : records::stampOfRecord(records_.back());
}

void PageReader::forEachNewestFirst(const Visit& visit) const {
  Walk walk(name_, visit, snapshotText());
  size_t j = changeOrdinals().size();
  for (size_t r = records_.size(); r-- > 0;) {
    const std::string_view diff = records::diffOfRecord(records_[r]);
    if (!diff.empty()) walk.step(--j, changeOf(r + 1, records_[r]), diff);
  }
  walk.finish();
}

}  // namespace pagewatch::history
