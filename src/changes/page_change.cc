// SPDX-License-Identifier: MIT
#include "changes/page_change.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "changes/mapped_file.h"
#include "cli/words.h"
#include "records/hunks.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "similarity/ssdeep.h"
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

// Changed, Emptied or Back, from a record with diff lines, as the page's
// records tell it (records::RecordWalk): for a return after an outage, the
// records before it are read up to the one that emptied the page.
void examineDiff(PageChange& c, const PageLine& line, const MappedFile& now, std::string_view diff, size_t maxLines) {
  const auto settled = [&c, maxLines](const RecordWalk::Reading& reading) {
    if (reading.id != 0) return;  // an older record, read for the page before the outage
    c.state = reading.state;
    if (reading.binary) {
      c.binary = true;
      c.note = BinaryDiffNote;
    } else if (reading.state == PageState::Emptied) {
      c.diff.removed = reading.emptiedLines;
      c.note = "The page came back empty this run. The snapshot before had " +
               counted(c.diff.removed, "line", "lines") + "; its text is kept in the record in " + c.log + ".";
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
  if (walk.holdsReturn()) visitRecordsBack(c.log, line.back + line.step, line.step, older);
  walk.finish();
}

}  // namespace

bool isShown(PageState state) { return state != PageState::Unchanged; }

PageChange examinePage(const PageLine& line, size_t maxLines) {
  PageChange c;
  c.snapshot = line.snapshotPath;
  c.page = c.snapshot.substr(SnapshotDir.size());
  c.log = workdir::changeLogPath(c.snapshot);
  c.score = line.score;
  const MappedFile now(c.snapshot, line.score < DiffScoreThreshold);
  const RecordRead read = readRecord(c.log, line.back);
  if (read.error) {
    noRecord(c, *read.error);
    return c;
  }
  c.time = std::string(stampOfRecord(read.record));
  if (now.modified() && !isRecordOfRun(*c.time, *now.modified())) {
    noRecord(c, staleRecord(c, *now.modified()));
    return c;
  }
  c.error = now.error();
  const std::string_view diff = diffOfRecord(read.record);
  if (!diff.empty()) examineDiff(c, line, now, diff, maxLines);
  else if (!now.error() && notStored(c.score, false, signs(now.bytes()))) notStoredHere(c);
  return c;
}

}  // namespace pagewatch::changes
