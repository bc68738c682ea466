// SPDX-License-Identifier: MIT
#include "history/page_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "history/hash.h"
#include "history/times.h"
#include "records/hunks.h"
#include "records/page_state.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "records/unified_diff.h"
#include "workdir/files.h"
#include "workdir/paths.h"

namespace pagewatch::history {
namespace {

using records::Hunk;
using records::Lines;

// A change that looks like the page's return after an outage, kept until
// the older record that tells whether it is one.
struct Pending {
  size_t j;
  Change change;
  std::vector<Hunk> hunks;
  Lines now;
};

Change changeOf(size_t ordinal, std::string_view record) {
  Change change{};
  change.ordinal = ordinal;
  change.stamp = std::string(records::stampOfRecord(record));
  change.time = stampTimeOf(change.stamp).value_or(0);
  return change;
}

// The walk from the newest record back, with the page now of the record
// at hand while it is known.
class Walk {
 public:
  Walk(std::string_view name, const PageReader::Visit& visit, Lines now, bool known)
      : name_(name), visit_(visit), now_(std::move(now)), known_(known) {}

  void step(size_t j, Change change, std::string_view diff);
  void finish() { resolve(nullptr); }

 private:
  void emitDiff(size_t j, Change change, ChangeKind kind, const std::vector<Hunk>& hunks, const Lines* now);
  void resolve(const Lines* emptiedBefore);

  std::string_view name_;
  const PageReader::Visit& visit_;
  Lines now_;
  bool known_;
  std::optional<Pending> pending_;
};

void Walk::emitDiff(size_t j, Change change, ChangeKind kind, const std::vector<Hunk>& hunks, const Lines* now) {
  const records::UnifiedDiff unified = records::unifiedDiff(name_, hunks, now, records::DefaultContext, 0);
  change.kind = kind;
  change.added = unified.added;
  change.removed = unified.removed;
  change.diffLines = unified.lines;
  visit_(j, change, unified.text, now != nullptr);
}

// Settles a pending return: as before the outage when the page now equals
// the page that the emptied record rebuilds, changed across it when not,
// and an ordinal change when no emptied record came before it.
void Walk::resolve(const Lines* emptiedBefore) {
  if (!pending_) return;
  Pending p = std::move(*pending_);
  pending_.reset();
  if (emptiedBefore != nullptr && *emptiedBefore == p.now) {
    p.change.kind = ChangeKind::BackSame;
    visit_(p.j, p.change, "", true);
  } else if (emptiedBefore != nullptr) {
    emitDiff(p.j, p.change, ChangeKind::Back, records::diffLines(p.now, *emptiedBefore), &p.now);
  } else {
    emitDiff(p.j, p.change, ChangeKind::Changed, p.hunks, &p.now);
  }
}

void Walk::step(size_t j, Change change, std::string_view diff) {
  const std::optional<std::vector<Hunk>> hunks = records::parseNormalDiff(diff);
  if (!hunks) {
    resolve(nullptr);
    const bool binary = records::isBinaryDiff(diff);
    const records::UnifiedDiff shown = binary ? records::UnifiedDiff{} : records::diffAsLogged(diff, 0);
    change.kind = binary ? ChangeKind::Binary : ChangeKind::Changed;
    change.raw = !binary;
    change.diffLines = shown.lines;
    visit_(j, change, shown.text, false);
    known_ = false;
    return;
  }
  records::Rebuilt rebuilt;
  if (known_) rebuilt = records::rebuildBefore(now_, *hunks);
  known_ = known_ && !rebuilt.mismatch;
  using records::PageState;
  const PageState state =
      known_ ? records::recordState(true, now_.empty(), rebuilt.before.empty()) : PageState::Changed;
  resolve(state == PageState::Emptied ? &rebuilt.before : nullptr);
  if (state == PageState::Back) {
    pending_ = Pending{j, std::move(change), *hunks, now_};
  } else if (state == PageState::Emptied) {
    change.kind = ChangeKind::Emptied;
    change.emptiedLines = change.removed = rebuilt.before.size();
    visit_(j, change, "", true);
  } else {
    emitDiff(j, std::move(change), ChangeKind::Changed, *hunks, known_ ? &now_ : nullptr);
  }
  if (known_) now_ = std::move(rebuilt.before);
}

}  // namespace

int readTail(const std::string& path, uint64_t from, FileTail& tail) {
  const ReadHandle file = ReadHandle::regularFile(path);
  if (file.fd() < 0) return file.error();
  if (::fstat(file.fd(), &tail.st) != 0) return errno;
  tail.text.clear();
  ContentHash hash;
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
  if (from == 0) tail.headHash = ContentHash().value();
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

uint64_t PageReader::logHash() const { return contentHash(log_); }

uint64_t PageReader::snapshotHash() const { return contentHash(snapshot_); }

std::string_view PageReader::newestStamp() const {
  return records_.empty() ? std::string_view() : records::stampOfRecord(records_.back());
}

void PageReader::forEachNewestFirst(const Visit& visit) const {
  Walk walk(name_, visit, records::splitLines(snapshot_), hasSnapshot_);
  size_t j = changeOrdinals().size();
  for (size_t r = records_.size(); r-- > 0;) {
    const std::string_view diff = records::diffOfRecord(records_[r]);
    if (!diff.empty()) walk.step(--j, changeOf(r + 1, records_[r]), diff);
  }
  walk.finish();
}

}  // namespace pagewatch::history
