// SPDX-License-Identifier: MIT
// One page's change log and stored snapshot, read for the site: which
// records are changes, what kind each is, and each one's unified diff from
// the page before to the page now.
//
// A page's records are those of pagewatch's log and of the companions' own
// (workdir::companionLogPath: the changes that pagewatch logged no diff
// of), in time order: by stamp, and at equal stamps the companions' record
// is the older. Together they turn the page as first seen into the page now.
// A record of pagewatch's that is diff's line for binary files, stamped as
// the companions' record just older, is the same change, which that record
// tells with its lines: it is left out.
//
// What each record is, and the page now that gives its diff context, are
// records::RecordWalk's: the newest record's page now is the stored
// snapshot, each older one's the page before of the record after it, for as
// long as every hunk fits; from the first record whose hunks do not fit (a
// snapshot edited by hand, a change that neither log holds) on, diffs are
// shown as their records hold them, without context, until an outage's
// records tell the whole page again.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_model.h"
#include "rules/rule_file.h"

namespace pagewatch::history {

// A file's time in nanoseconds.
inline int64_t nanosecondsOf(const timespec& time) { return time.tv_sec * int64_t{1'000'000'000} + time.tv_nsec; }

// A regular file read whole but kept only from byte from on.
struct FileTail {
  std::string text;        // from byte from on
  uint64_t size = 0;       // of all the bytes read
  uint64_t headHash = 0;   // contentHash of the bytes before from
  uint64_t hash = 0;       // of all of them
  char beforeTail = '\n';  // the byte before from, '\n' when from is 0
  struct stat st {};
};

// The regular file at path into tail; errno of a failure, or 0.
int readTail(const std::string& path, uint64_t from, FileTail& tail);

// What a page's last run did, from its log's newest record's stamp ("" for
// no record) and its stored snapshot.
LastRun lastRunOf(std::string_view newestStamp, bool hasSnapshot, std::time_t snapshotTime, bool snapshotEmpty);

class PageReader {
 public:
  // Reads ./diff/LAST_diff, the companions' log of the page and
  // ./results/NAME of the working directory dir (workdir::inWorkdir); a
  // missing log is one without records.
  explicit PageReader(std::string name, std::string_view dir = {});

  // The same from texts read already: the log at logPath, the companions'
  // log and the stored snapshot (nullopt for none), last modified at
  // snapshotTime.
  PageReader(std::string name, std::string logPath, std::string log, std::string companionLog,
             const std::optional<std::string>& snapshot, std::time_t snapshotTime);

  // The records view the log it holds.
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;

  // "cannot read PATH: REASON" when a log exists but cannot be read (a line
  // for each).
  const std::optional<std::string>& error() const { return error_; }
  // The same when something that is no regular file stands at the
  // snapshot's path: the page is read as one without a snapshot.
  const std::optional<std::string>& snapshotError() const { return snapshotError_; }
  const std::string& logPath() const { return logPath_; }

  // Where the records that are changes are, the oldest first: those whose
  // diff has lines.
  std::vector<RecordPlace> changePlaces() const;

  LastRun lastRun() const;

  // What the next build checks to tell whether this page is as it was.
  uint64_t logSize() const { return log_.size(); }
  int64_t logTime() const { return logTime_; }  // in nanoseconds, 0 for a log not read here
  uint64_t logHash() const;                     // contentHash of the log
  uint64_t companionLogSize() const { return companionLog_.size(); }
  int64_t companionLogTime() const { return companionLogTime_; }  // as logTime
  uint64_t companionLogHash() const;
  bool hasSnapshot() const { return hasSnapshot_; }
  uint64_t snapshotHash() const;  // contentHash of the snapshot
  std::string_view newestStamp() const;

  // Calls visit for every change, newest first, j counting the changes
  // from the oldest; unified is its unified diff (for Changed and Back) or
  // the record's diff as logged (for a raw change), or empty; its lines are
  // cut at records::MaxLineBytes. With rules that have line rules, a change
  // with context from a page that had lines is shown under them: unified
  // is the diff they leave, or for noise the whole one (Change::ruling).
  using Visit = std::function<void(size_t j, const Change& change, std::string_view unified, bool withContext)>;
  void forEachNewestFirst(const Visit& visit, const rules::PageRules* rules = nullptr) const;

  size_t records() const { return records_.size(); }

 private:
  std::optional<std::string_view> snapshotText() const {
    return hasSnapshot_ ? std::optional<std::string_view>(snapshot_) : std::nullopt;
  }

  // A record with diff lines, in one of the logs.
  struct Logged {
    RecordPlace place;
    std::string_view record;
  };
  void readLog(const std::string& path, std::string& log, int64_t& time);
  void mergeChanges();

  std::string name_, logPath_;
  std::string log_, companionLog_, snapshot_;
  int64_t logTime_ = 0, companionLogTime_ = 0;
  bool hasSnapshot_ = false;
  std::time_t snapshotTime_ = 0;
  std::vector<std::string_view> records_, companionRecords_;
  std::vector<Logged> changes_;  // of both logs, the oldest first
  std::optional<std::string> error_, snapshotError_;
};

}  // namespace pagewatch::history
