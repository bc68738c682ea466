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
#include "rules/ruled_change.h"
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

// Whether the page's rules count its outages: alert-after or remind-every
// other than their defaults, under which an emptied page is told at once.
bool countsOutages(const rules::PageRules& rules) {
  return rules.alertAfter != rules::PageRules{}.alertAfter || rules.remindEvery != rules::PageRules{}.remindEvery;
}

// Whether an outage is told at the run that makes it runs long.
bool toldAt(size_t runs, const rules::PageRules& rules) {
  if (runs == rules.alertAfter) return true;
  return rules.remindEvery > 0 && runs > rules.alertAfter && (runs - rules.alertAfter) % rules.remindEvery == 0;
}

// The change of a reading with hunks: exact, or under the page's line rules
// when it has some and the diff has context (one without is shown as
// today). Code is summed up against the page now.
void showDiff(PageChange& c, const RecordWalk::Reading& reading, const View& view) {
  const bool sumUp = view.sumUpCode && !view.rules.showCode && reading.knowsPages();
  std::string store;
  if (!view.rules.hasLineRules() || !reading.knowsPages()) {
    c.diff = reading.diff(c.page, view.maxLines);
    if (sumUp && !c.diff.text.empty()) c.diff.text = rules::summedUpCode(c.diff.text, reading.pageNow(store));
    return;
  }
  const std::string_view now = reading.pageNow(store);
  rules::RuledChange ruled = rules::ruledChange(c.page, reading.pageBefore(), now, view.rules, view.maxLines);
  c.ruled = true;
  c.warnings = std::move(ruled.warnings);
  if (ruled.noise()) {
    // A return that the rules find as it was is back as before, not noise.
    c.quiet = c.state != PageState::Back;
    return;
  }
  c.diff = std::move(ruled.diff);
  if (sumUp) c.diff.text = rules::summedUpCode(c.diff.text, now, &ruled.nowIndexes);
}

// Of a return after an outage counted: told unless it was never told and
// the page is back as before.
void countReturn(PageChange& c, size_t runs, std::string since, const rules::PageRules& rules) {
  c.emptyRuns = runs;
  c.since = std::move(since);
  c.quiet = runs < rules.alertAfter && c.diff.text.empty();
}

// Changed, Emptied or Back, from a record with diff lines in c.recordLog,
// as the page's records tell it (records::RecordWalk): for a return after
// an outage, the records of pagewatch's log before it are read up to the one
// that emptied the page. A companions' record stands for every run since the
// page was last seen, so no older record of either log settles its return:
// it is shown against the empty page it turns the page now into.
void examineDiff(PageChange& c, const PageLine& line, const workdir::MappedFile& now, std::string_view diff,
                 const View& view) {
  const auto settled = [&c, &view](const RecordWalk::Reading& reading) {
    if (reading.id != 0) return;  // an older record, read for the page before the outage
    c.state = reading.state;
    if (reading.binary) {
      c.binary = true;
      c.note = BinaryDiffNote;
    } else if (reading.state == PageState::Unchanged) {
      // Only a return settles as unchanged: the page is back as it was.
      c.state = PageState::Back;
    } else if (reading.state == PageState::Emptied) {
      c.diff.removed = reading.emptiedLines;
      c.note = "The page came back empty this run. The snapshot before had " +
               counted(c.diff.removed, "line", "lines") + "; its text is kept in the record in " + *c.recordLog + ".";
    } else {
      showDiff(c, reading, view);
    }
    if (c.state == PageState::Back && c.diff.text.empty())
      c.note = "The page is back after the outage, as it was before it.";
  };
  RecordWalk walk(now.error() ? std::nullopt : std::optional(now.bytes()), settled);
  walk.step(0, diff);
  size_t emptyRuns = 0;
  std::string emptiedAt;
  const auto older = [&](std::string_view record) {
    ++emptyRuns;
    const std::string_view olderDiff = diffOfRecord(record);
    if (!olderDiff.empty()) {
      emptiedAt = stampOfRecord(record);
      walk.step(1, olderDiff);
    }
    return olderDiff.empty();
  };
  if (walk.holdsReturn() && c.recordLog == c.log) visitRecordsBack(c.log, line.back + line.step, line.step, older);
  walk.finish();
  if (c.state == PageState::Back && !emptiedAt.empty()) countReturn(c, emptyRuns, emptiedAt, view.rules);
  if (c.state != PageState::Emptied || !countsOutages(view.rules)) return;
  c.emptyRuns = 1;
  c.since = *c.time;
  c.quiet = !toldAt(1, view.rules);
}

// The lines of the page before that a record's diff removes: of the record
// that emptied a page, the lines it had.
size_t removedLines(std::string_view diff) {
  size_t lines = 0;
  if (const std::optional<std::vector<Hunk>> hunks = parseNormalDiff(diff))
    for (const Hunk& h : *hunks) lines += h.beforeLines.size();
  return lines;
}

// A page still empty under rules that count outages: this run's record and
// each before it without diff lines are a run of the outage, up to the one
// that emptied the page. Emptied when told at this run; without a record
// that emptied it (empty since first seen) it is no outage.
void countOutage(PageChange& c, const PageLine& line, const rules::PageRules& rules) {
  size_t runs = 0;
  std::optional<std::string> emptiedAt;
  const auto visit = [&](std::string_view record) {
    ++runs;
    const std::string_view diff = diffOfRecord(record);
    if (diff.empty()) return true;
    emptiedAt = stampOfRecord(record);
    c.diff.removed = removedLines(diff);
    return false;
  };
  if (const std::optional<std::string> error = visitRecordsBack(c.log, line.back, line.step, visit)) c.error = error;
  if (!emptiedAt || !toldAt(runs, rules)) return;
  c.state = PageState::Emptied;
  c.emptyRuns = runs;
  c.since = std::move(*emptiedAt);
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

bool isShown(const PageChange& c) { return c.state != PageState::Unchanged && !c.quiet; }

PageChange examinePage(const PageLine& line, const View& view) {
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
  const bool outages = countsOutages(view.rules);
  const workdir::MappedFile now(c.snapshot, line.score < DiffScoreThreshold || !companionDiff.empty() || outages);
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
  if (c.recordLog) examineDiff(c, line, now, diff, view);
  else if (!now.error() && notStored(c.score, false, signs(now.bytes()))) notStoredHere(c);
  else if (outages && !now.error() && now.bytes().empty()) countOutage(c, line, view.rules);
  return c;
}

}  // namespace pagewatch::changes
