// SPDX-License-Identifier: MIT
#include "catchup/catch_up.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "records/hunks.h"
#include "records/lines.h"
#include "records/page_state.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "watch/runner.h"
#include "workdir/files.h"
#include "workdir/paths.h"

namespace pagewatch::catchup {
namespace {

const std::string SeenDir = std::string(workdir::StateDir) + "/seen";
const std::string LogDir = std::string(workdir::StateDir) + "/log";

// Temporary files live beside the links: a "." is in no stem, so what a
// killed call left there goes with the links of pages no longer watched.
std::string tempBeside(const std::string& link, std::string_view use) { return link + "." + std::string(use); }

std::string failure(std::string_view what, const std::string& path, int error) {
  return "cannot " + std::string(what) + " " + path + ": " + reasonOf(error) + "\n";
}

// The state's directories, 0755 as pagewatch-history makes .pagewatch: the
// links are the snapshots' own files, as readable as results/ makes them.
std::optional<std::string> makeStateDirs() {
  for (const std::string& dir : {std::string(workdir::StateDir), SeenDir, LogDir})
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return failure("create", dir, errno);
  return std::nullopt;
}

std::optional<std::string> moveLink(const std::string& now, const std::string& seen) {
  if (auto error = makeStateDirs()) return error;
  if (linkOrCopy(now, seen, tempBeside(seen, "new"))) return std::nullopt;
  return failure("link", seen, errno);
}

// The last bytes of the file at path, up to most; whole says whether they
// are all of it. An errno, or 0 (ENOENT for no file).
int readTail(const std::string& path, size_t most, std::string& tail, bool& whole) {
  const ReadHandle file = ReadHandle::regularFile(path);
  struct stat status;
  if (file.fd() < 0) return file.error();
  if (::fstat(file.fd(), &status) != 0) return errno;
  const auto size = static_cast<size_t>(status.st_size);
  const size_t from = size > most ? size - most : 0;
  if (::lseek(file.fd(), static_cast<off_t>(from), SEEK_SET) < 0) return errno;
  tail.resize(size - from);
  const ReadAllResult got = readAll(file.fd(), tail);
  tail.resize(got.count);
  whole = from == 0;
  return got.error;
}

// What the log's end holds of its newest record: from the start of its last
// line that begins with "_" (every separator does, no line of diff's normal
// output does), or "" when tail shows none.
std::string_view lastRecordStart(std::string_view tail, bool whole) {
  for (size_t at = tail.size(); at-- > 0;)
    if (tail[at] == '_' && (at == 0 ? whole : tail[at - 1] == '\n')) return tail.substr(at);
  return {};
}

// Whether the log ends with the record, and how much of it when cut short.
// An errno when the log cannot be read, 0 when it is missing.
int writtenOf(const std::string& log, std::string_view record, size_t& written) {
  std::string tail;
  bool whole = false;
  const int error = readTail(log, record.size() + 1, tail, whole);
  const std::string_view start = error == 0 ? lastRecordStart(tail, whole) : std::string_view();
  written = record.starts_with(start) ? start.size() : 0;
  return error == ENOENT ? 0 : error;
}

// Appends what the log's end does not hold yet of record, then reads it
// back: only a record whole on disk lets the link move.
std::optional<std::string> appendOnce(const std::string& log, std::string_view record) {
  size_t written = 0;
  if (const int error = writtenOf(log, record, written); error != 0) return failure("read", log, error);
  if (written < record.size())
    if (const auto error = appendFile(log, record.substr(written))) return error->message() + "\n";
  if (const int error = writtenOf(log, record, written); error != 0) return failure("read", log, error);
  if (written < record.size()) return "cannot write " + log + ": the record is not there\n";
  return std::nullopt;
}

// The records of one page in its (maybe shared) log: the names of the log's
// entries in list order, of which a run appends one record each.
struct PageRecords {
  std::string name;
  const std::vector<std::string>* logNames;
};

// What the walk back over pagewatch's records found: whether they turn the
// page now into the page as last seen, else the page they turn it into and
// the stamp to record the rest under.
struct Walk {
  bool explained = false;
  std::string rebuilt;  // the page the walk reached, when it applied a record
  bool applied = false;
  std::optional<std::string> stamp;
  std::optional<std::string> error;
};

Walk walkBack(const PageRecords& page, std::string_view now, std::string_view seen, std::time_t seenTime) {
  Walk walk;
  std::string_view cur = now;
  const std::string log = workdir::changeLogPath(workdir::snapshotPath(page.name));
  const std::vector<std::string>& names = *page.logNames;
  size_t index = 0;
  const auto visit = [&](std::string_view record) {
    const std::string& owner = names[names.size() - 1 - index++ % names.size()];
    if (owner != page.name) return true;
    const std::string_view stamp = records::stampOfRecord(record);
    if (!records::isRecordOfRun(stamp, seenTime)) return false;
    if (cur == seen) return false;
    walk.stamp = stamp;
    const std::optional<std::vector<records::Hunk>> hunks = records::parseNormalDiff(records::diffOfRecord(record));
    if (!hunks || hunks->empty()) return false;
    const records::Rebuilt before = records::rebuildBefore(records::splitLines(cur), *hunks);
    if (before.mismatch) return false;
    walk.rebuilt = records::joinLines(before.before);
    walk.applied = true;
    cur = walk.rebuilt;
    return true;
  };
  if (pathExists(log)) walk.error = records::visitRecordsBack(log, 0, 1, visit);
  walk.explained = cur == seen;
  return walk;
}

// The normal diff that turns the page the walk reached into the page as
// last seen: diff -a, so a NUL byte gives the lines, not one line for
// binary files.
std::optional<std::string> diffToSeen(const Walk& walk, const std::string& nowPath, const std::string& seenPath,
                                      std::string& diff) {
  const std::string temp = tempBeside(seenPath, "cur");
  if (walk.applied && !createFileFrom(temp, [&](FileWriter& file) { file.write(walk.rebuilt); }))
    return failure("write", temp, errno);
  diff = std::string(runProgram("diff", {"-a", walk.applied ? temp : nowPath, seenPath}).view());
  if (walk.applied) removeFile(temp);
  if (diff.empty()) return "cannot compare " + nowPath + " with " + seenPath + ": diff gave nothing\n";
  return std::nullopt;
}

// Records the change that pagewatch's log does not hold, if any.
std::optional<std::string> recordChange(const PageRecords& page, const std::string& nowPath,
                                        const std::string& seenPath, const struct stat& nowStatus,
                                        const struct stat& seenStatus) {
  std::string now, seen;
  struct stat status;
  if (const int error = readWhole(nowPath, now, status); error != 0) return failure("read", nowPath, error);
  if (const int error = readWhole(seenPath, seen, status); error != 0) return failure("read", seenPath, error);
  if (now.size() == seen.size() && now == seen) return std::nullopt;
  const Walk walk = walkBack(page, now, seen, seenStatus.st_mtime);
  if (walk.error) return *walk.error + "\n";
  if (walk.explained) return std::nullopt;
  std::string diff;
  if (auto error = diffToSeen(walk, nowPath, seenPath, diff)) return error;
  const std::string stamp = walk.stamp.value_or(records::timestamp(nowStatus.st_mtime));
  return appendOnce(workdir::companionLogPath(page.name), records::separatorLine(stamp) + diff);
}

std::optional<std::string> catchUpPage(const PageRecords& page) {
  const std::string nowPath = workdir::snapshotPath(page.name), seenPath = workdir::lastSeenPath(page.name);
  struct stat nowStatus, seenStatus;
  if (nowPath.find('\0') != std::string::npos) return std::nullopt;  // names no file, as for pagewatch
  if (::stat(nowPath.c_str(), &nowStatus) != 0 || !S_ISREG(nowStatus.st_mode)) return std::nullopt;
  if (::stat(seenPath.c_str(), &seenStatus) != 0) {
    if (errno == ENOENT) return moveLink(nowPath, seenPath);
    return failure("read", seenPath, errno);
  }
  if (seenStatus.st_dev == nowStatus.st_dev && seenStatus.st_ino == nowStatus.st_ino) return std::nullopt;
  if (auto error = recordChange(page, nowPath, seenPath, nowStatus, seenStatus)) return error;
  return moveLink(nowPath, seenPath);
}

// Removes what in the links' directory is no page's link: links of pages
// gone from the list, temporary files of a call cut short.
void removeStale(const std::set<std::string>& stems) {
  DIR* dir = ::opendir(SeenDir.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && !stems.contains(name)) removeFile(SeenDir + "/" += name);
  }
  ::closedir(dir);
}

}  // namespace

CatchUpResult catchUp(const std::vector<WatchEntry>& entries) {
  std::map<std::string, std::vector<std::string>> logNames;
  for (const WatchEntry& entry : entries)
    logNames[workdir::changeLogPath(workdir::snapshotPath(entry.name))].push_back(entry.name);
  CatchUpResult result;
  std::set<std::string> stems;
  for (const WatchEntry& entry : entries) {
    if (!stems.insert(workdir::pageStem(entry.name)).second) continue;
    const PageRecords page{entry.name, &logNames[workdir::changeLogPath(workdir::snapshotPath(entry.name))]};
    if (const auto error = catchUpPage(page)) {
      result.messages += *error;
      result.complete = false;
    }
  }
  removeStale(stems);
  return result;
}

}  // namespace pagewatch::catchup
