// SPDX-License-Identifier: MIT
#include "changes/page_change.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "changes/mapped_file.h"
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

// The snapshot before the outage that ends with this run, rebuilt from the
// record that emptied the page; nullopt when there is none (or the log
// cannot be read). The records between it and this run are of runs that
// came back empty too.
std::optional<std::string> snapshotBeforeOutage(const PageLine& line, const std::string& log) {
  std::optional<std::string> before;
  const auto emptiedRecord = [&before](std::string_view record) {
    const std::string_view diff = diffOfRecord(record);
    if (diff.empty()) return true;
    const std::optional<std::vector<Hunk>> hunks = parseNormalDiff(diff);
    const Rebuilt rebuilt = hunks ? rebuildBefore({}, *hunks) : Rebuilt{};
    if (!rebuilt.mismatch && !rebuilt.before.empty()) before = joinLines(rebuilt.before);
    return false;
  };
  visitRecordsBack(log, line.back + line.step, line.step, emptiedRecord);
  return before;
}

// Changed, Emptied or Back, from a record with diff lines.
void examineDiff(PageChange& c, const PageLine& line, const MappedFile& now, std::string_view diff, size_t maxLines) {
  c.state = PageState::Changed;
  const std::optional<std::vector<Hunk>> hunks = parseNormalDiff(diff);
  if (!hunks && isBinaryDiff(diff)) {
    c.binary = true;
    c.note = BinaryDiffNote;
    return;
  }
  if (!hunks) {
    c.diff = diffAsLogged(diff, maxLines);
    return;
  }
  LineCursor nowLines(now.bytes());
  if (now.error() || misfitOf(nowLines, *hunks)) {
    c.diff = unifiedDiff(c.page, *hunks, nullptr, DefaultContext, maxLines);
    return;
  }
  size_t beforeCount = nowLines.size();
  for (const Hunk& h : *hunks) beforeCount = beforeCount + h.beforeLines.size() - h.nowLines.size();
  c.state = recordState(true, now.bytes().empty(), beforeCount == 0);
  if (c.state == PageState::Emptied) {
    c.diff.removed = beforeCount;
    c.note = "The page came back empty this run. The snapshot before had " + std::to_string(c.diff.removed) +
             " lines; its text is kept in the record in " + c.log + ".";
    return;
  }
  if (c.state == PageState::Back) {
    const std::optional<std::string> before = snapshotBeforeOutage(line, c.log);
    if (before && *before == now.bytes()) {
      c.state = PageState::Unchanged;
      return;
    }
    if (before) {
      const Lines allNow = splitLines(now.bytes()), beforeLines = splitLines(*before);
      c.diff = unifiedDiff(c.page, diffLines(allNow, beforeLines), &allNow, DefaultContext, maxLines);
      return;
    }
    c.state = PageState::Changed;  // empty since it was first seen: every line is new
  }
  c.diff = unifiedDiff(c.page, *hunks, nowLines, DefaultContext, maxLines);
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
