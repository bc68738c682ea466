// SPDX-License-Identifier: MIT
#include "changes/page_change.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/words.h"
#include "records/hunks.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "similarity/ssdeep.h"
#include "workdir/mapped_file.h"
#include "workdir/paths.h"

namespace pagewatch::changes {
namespace {

using namespace records;

constexpr std::string_view SnapshotDir = workdir::SnapshotPrefix;

// Why pagewatch may have been unable to write at path, as far as can be seen
// from here; "" when nothing stands in its way.
std::string whyUnwritable(const std::string& path) {
  if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
  struct statvfs fs;
  if (::statvfs(path.c_str(), &fs) == 0 && fs.f_bavail == 0) return std::strerror(ENOSPC);
  return "";
}

void noRecord(PageChange& c, const std::string& why) {
  c.state = PageState::NoRecord;
  c.time.reset();
  c.note = why;
  c.error = why;
}

// A record whose stamp is older than the snapshot: this run's never came.
std::string staleRecord(const PageChange& c, std::time_t snapshotTime) {
  const std::string reason = whyUnwritable(c.log);
  return c.log + " holds no record of this run: its newest is of " + *c.time + ", the snapshot of " +
         timestamp(snapshotTime) + (reason.empty() ? "" : " (" + reason + ")");
}

bool signs(std::string_view bytes) { return !similarity::signatureOfBytes(bytes).signature.empty(); }

void notStoredHere(PageChange& c) {
  const std::string reason = whyUnwritable(std::string(SnapshotDir));
  c.state = PageState::NotStored;
  c.note = "this run's page could not be stored in " + c.snapshot + " (" +
           (reason.empty() ? "is " + std::string(SnapshotDir) + " full or read-only?" : reason) + ")";
}

// Changed, Emptied or Back, from a record with diff lines in c.recordLog,
// as the page's records tell it (records::RecordWalk): for a return after
// an outage, the records of pagewatch's log before it are read up to the one
// that emptied the page. A companions' record stands for every run since the
// page was last seen, so no older record of either log settles its return:
// it is shown against the empty page it turns the page now into.
void examineDiff(PageChange& c, const PageLine& line, const workdir::MappedFile& now, std::string_view diff,
                 size_t maxLines) {
  const auto settled = [&c, maxLines](const RecordWalk::Reading& reading) {
    if (reading.id != 0) return;  // an older record, read for the page before the outage
    c.state = reading.state;
    if (reading.binary) {
      c.binary = true;
      c.note = BinaryDiffNote;
    } else if (reading.state == PageState::Unchanged) {
      // Only a return settles as unchanged: the page is back as it was.
      c.state = PageState::Back;
      c.note = "The page is back after the outage, as it was before it.";
    } else if (reading.state == PageState::Emptied) {
      c.diff.removed = reading.emptiedLines;
      c.note = "The page came back empty this run. The snapshot before had " +
               counted(c.diff.removed, "line", "lines") + "; its text is kept in the record in " + *c.recordLog + ".";
    } else {
      c.diff = reading.diff(c.page, maxLines);
    }
  };
  RecordWalk walk(now.error() ? std::nullopt : std::optional(now.bytes()), settled);
  walk.step(0, diff);
  const auto older = [&walk](std::string_view record) {
    const std::string_view olderDiff = diffOfRecord(record);
    if (!olderDiff.empty()) walk.step(1, olderDiff);
    return olderDiff.empty();
  };
  if (walk.holdsReturn() && c.recordLog == c.log) visitRecordsBack(c.log, line.back + line.step, line.step, older);
  walk.finish();
}

// Whether nothing is at path, so that a log there holds no record.
bool isMissing(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Whether the file at path was last written no earlier than the one at
// since. A run's stamp is to the second, so two runs within one second
// share it; the companions' record of the older is written before the newer
// run stores its snapshot, which tells the two apart.
bool writtenSince(const std::string& path, const std::string& since) {
  struct stat log, snapshot;
  if (::stat(path.c_str(), &log) != 0) return !isMissing(path);  // the read then names what is wrong
  if (::stat(since.c_str(), &snapshot) != 0) return true;
  return std::pair(log.st_mtim.tv_sec, log.st_mtim.tv_nsec) >=
         std::pair(snapshot.st_mtim.tv_sec, snapshot.st_mtim.tv_nsec);
}

// The newest record stamped stamp in the companions' log at path, or an empty
// record for none. Their records are in time order, so the walk back stops
// at the first older than stamp. A log that is not there holds none.
RecordRead companionRecord(const std::string& path, std::string_view stamp) {
  const std::optional<std::time_t> when = stampTime(stamp);
  RecordRead read;
  read.error = visitRecordsBack(path, 0, 1, [&](std::string_view record) {
    const std::string_view recordStamp = stampOfRecord(record);
    if (recordStamp == stamp) read.record = record;
    const std::optional<std::time_t> recordWhen = stampTime(recordStamp);
    return read.record.empty() && !(when && recordWhen && *recordWhen < *when);
  });
  if (read.error && isMissing(path)) read.error.reset();
  return read;
}

// Whether a later report line of the page (its name listed again) owns a
// record without diff lines: the catch-up tells the run's change under the
// newest such record, so that line shows the companions' record.
bool laterLineTellsIt(const PageLine& line, const std::string& log) {
  for (const size_t back : line.laterOfPage) {
    const RecordRead read = readRecord(log, back);
    const std::string_view diff = diffOfRecord(read.record);
    if (!read.error && (diff.empty() || isBinaryDiff(diff))) return true;
  }
  return false;
}

}  // namespace

bool isShown(PageState state) { return state != PageState::Unchanged; }

PageChange examinePage(const PageLine& line, size_t maxLines) {
  PageChange c;
  c.snapshot = line.snapshotPath;
  c.page = c.snapshot.substr(SnapshotDir.size());
  c.log = workdir::changeLogPath(c.snapshot);
  c.score = line.score;
  const RecordRead read = readRecord(c.log, line.back);
  if (read.error) {
    noRecord(c, *read.error);
    return c;
  }
  c.time = std::string(stampOfRecord(read.record));
  std::string_view diff = diffOfRecord(read.record);
  RecordRead companion;
  const std::string companionLog = workdir::companionLogPath(c.page);
  if ((diff.empty() || isBinaryDiff(diff)) && writtenSince(companionLog, c.snapshot) && !laterLineTellsIt(line, c.log))
    companion = companionRecord(companionLog, *c.time);
  const std::string_view companionDiff = diffOfRecord(companion.record);
  const workdir::MappedFile now(c.snapshot, line.score < DiffScoreThreshold || !companionDiff.empty());
  if (now.modified() && !isRecordOfRun(*c.time, *now.modified())) {
    noRecord(c, staleRecord(c, *now.modified()));
    return c;
  }
  c.error = now.error() ? now.error() : companion.error;
  if (!companionDiff.empty()) {
    c.recordLog = workdir::companionLogPath(c.page);
    diff = companionDiff;
  } else if (!diff.empty()) {
    c.recordLog = c.log;
  }
  if (c.recordLog) examineDiff(c, line, now, diff, maxLines);
  else if (!now.error() && notStored(c.score, false, signs(now.bytes()))) notStoredHere(c);
  return c;
}

}  // namespace pagewatch::changes
