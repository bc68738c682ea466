// SPDX-License-Identifier: MIT
#include "catchup/catch_up.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "records/hunks.h"
#include "records/lines.h"
#include "records/page_state.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "watch/runner.h"
#include "workdir/files.h"
#include "workdir/mapped_file.h"
#include "workdir/on_threads.h"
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
    records::LineCursor lines(cur);
    if (records::misfitOf(lines, *hunks)) return false;
    // Mostly the record tells the whole change: the page it rebuilds is
    // compared in place, and is not made.
    if (records::rebuildsTo(lines, *hunks, seen)) {
      walk.explained = true;
      return false;
    }
    walk.rebuilt = records::joinLines(records::rebuildBefore(records::splitLines(cur), *hunks).before);
    walk.applied = true;
    cur = walk.rebuilt;
    return true;
  };
  if (pathExists(log)) walk.error = records::visitRecordsBack(log, 0, 1, visit);
  walk.explained = walk.explained || cur == seen;
  return walk;
}

// The bytes that the common ends of two pages are compared by at a time,
// by memcmp, before the bytes of the block where they differ.
constexpr size_t CompareBlock = 4096;

// Where two texts first differ.
size_t commonPrefix(std::string_view a, std::string_view b) {
  const size_t most = std::min(a.size(), b.size());
  size_t at = 0;
  while (at + CompareBlock <= most && std::memcmp(a.data() + at, b.data() + at, CompareBlock) == 0) at += CompareBlock;
  while (at < most && a[at] == b[at]) ++at;
  return at;
}

// The length of their common end, up to most bytes, compared likewise.
size_t commonSuffix(std::string_view a, std::string_view b, size_t most) {
  const char* const aEnd = a.data() + a.size();
  const char* const bEnd = b.data() + b.size();
  size_t back = 0;
  while (back + CompareBlock <= most &&
         std::memcmp(aEnd - back - CompareBlock, bEnd - back - CompareBlock, CompareBlock) == 0)
    back += CompareBlock;
  while (back < most && *(aEnd - back - 1) == *(bEnd - back - 1)) ++back;
  return back;
}

// What diff need see of two texts: the lines between their common first
// lines and their common last lines, which diff would only skip (its normal
// output shows no context), and how many lines the front cut holds.
struct Middles {
  std::string_view reached, seen;
  size_t linesCut = 0;
};

// The common prefix is cut back to a line start; the common suffix starts
// at a line start in both texts and never reaches into the prefix, so the
// middles hold whole lines but for a last line without "\n".
Middles middlesOf(std::string_view reached, std::string_view seen) {
  size_t front = commonPrefix(reached, seen);
  while (front > 0 && reached[front - 1] != '\n') --front;
  size_t back = commonSuffix(reached, seen, std::min(reached.size(), seen.size()) - front);
  const auto lineStart = [front](std::string_view text, size_t at) { return at == front || text[at - 1] == '\n'; };
  while (back > 0 && !(lineStart(reached, reached.size() - back) && lineStart(seen, seen.size() - back))) --back;
  const auto cut = static_cast<size_t>(std::count(reached.begin(), reached.begin() + front, '\n'));
  return {reached.substr(front, reached.size() - front - back), seen.substr(front, seen.size() - front - back), cut};
}

// A command line of diff's normal output, "12,14c12\n", with every line
// number moved on by shift.
std::string shiftedCommand(std::string_view line, size_t shift) {
  std::string out;
  for (size_t at = 0; at < line.size();) {
    size_t number = 0;
    const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), number);
    if (error != std::errc()) {
      out += line[at++];
      continue;
    }
    out += std::to_string(number + shift);
    at = static_cast<size_t>(end - line.data());
  }
  return out;
}

// diff's output on the middles as it is on the whole texts: the command
// lines (the only ones that begin with a digit) shifted by the lines cut.
std::string shiftedDiff(std::string_view diff, size_t shift) {
  if (shift == 0) return std::string(diff);
  std::string out;
  out.reserve(diff.size() + diff.size() / 4);
  for (size_t at = 0; at < diff.size();) {
    const size_t end = std::min(diff.find('\n', at), diff.size() - 1) + 1;
    const std::string_view line = diff.substr(at, end - at);
    if (line[0] >= '0' && line[0] <= '9') out += shiftedCommand(line, shift);
    else out += line;
    at = end;
  }
  return out;
}

// The normal diff that turns reached (the page the walk reached) into seen
// (the page as last seen): diff -a on the two middles, written beside the
// link, so a large page costs a compare in memory and a diff of its change
// alone; -a, so a NUL byte gives the lines, not one line for binary files.
std::optional<std::string> diffToSeen(std::string_view reached, std::string_view seen, const std::string& nowPath,
                                      const std::string& seenPath, std::string& diff) {
  const Middles middles = middlesOf(reached, seen);
  const std::string reachedTemp = tempBeside(seenPath, "cur"), seenTemp = tempBeside(seenPath, "was");
  std::optional<std::string> error;
  for (const auto& file : {std::pair(reachedTemp, middles.reached), std::pair(seenTemp, middles.seen)})
    if (!error && !createFileFrom(file.first, [&](FileWriter& out) { out.write(file.second); }))
      error = failure("write", file.first, errno);
  if (!error) diff = shiftedDiff(runProgram("diff", {"-a", reachedTemp, seenTemp}).view(), middles.linesCut);
  removeFile(reachedTemp);
  removeFile(seenTemp);
  if (!error && diff.empty()) error = "cannot compare " + nowPath + " with " + seenPath + ": diff gave nothing\n";
  return error;
}

// The hunks with their sides swapped: they turn the page before into the
// page now.
std::vector<records::Hunk> swapped(std::vector<records::Hunk> hunks) {
  for (records::Hunk& hunk : hunks) {
    std::swap(hunk.nowStart, hunk.beforeStart);
    std::swap(hunk.nowLines, hunk.beforeLines);
  }
  return hunks;
}

// The page as last seen when a call was killed after its append but
// before its link moved: the companions' newest record, stamped at or after
// the page as last seen, does not turn that page into the one before (as
// the record of the run that left it does) but fits it swapped, so it
// tells a change from the linked page to the page it was made from, which
// the link should have moved on to. Left unset otherwise.
std::optional<std::string> pageOfUnmovedLink(const std::string& log, std::string_view seen, std::time_t seenTime,
                                             std::optional<std::string>& page) {
  if (!pathExists(log)) return std::nullopt;
  return records::visitRecordsBack(log, 0, 1, [&](std::string_view record) {
    if (!records::isRecordOfRun(records::stampOfRecord(record), seenTime)) return false;
    const std::optional<std::vector<records::Hunk>> hunks = records::parseNormalDiff(records::diffOfRecord(record));
    if (!hunks || hunks->empty()) return false;
    records::LineCursor cursor(seen);
    if (!records::misfitOf(cursor, *hunks)) return false;
    const records::Rebuilt made = records::rebuildBefore(records::splitLines(seen), swapped(*hunks));
    if (!made.mismatch) page = records::joinLines(made.before);
    return false;
  });
}

// Records the change that pagewatch's log does not hold, if any.
std::optional<std::string> recordChange(const PageRecords& page, const std::string& nowPath,
                                        const std::string& seenPath, const struct stat& nowStatus,
                                        const struct stat& seenStatus) {
  const workdir::MappedFile nowFile(nowPath, true), seenFile(seenPath, true);
  if (const auto& error = nowFile.error() ? nowFile.error() : seenFile.error()) return *error + "\n";
  std::optional<std::string> unmoved;
  if (auto error =
          pageOfUnmovedLink(workdir::companionLogPath(page.name), seenFile.bytes(), seenStatus.st_mtime, unmoved))
    return *error + "\n";
  const std::string_view now = nowFile.bytes(), seen = unmoved ? std::string_view(*unmoved) : seenFile.bytes();
  if (now.size() == seen.size() && now == seen) return std::nullopt;
  const Walk walk = walkBack(page, now, seen, seenStatus.st_mtime);
  if (walk.error) return *walk.error + "\n";
  if (walk.explained) return std::nullopt;
  std::string diff;
  if (auto error = diffToSeen(walk.applied ? std::string_view(walk.rebuilt) : now, seen, nowPath, seenPath, diff))
    return error;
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
  std::set<std::string> stems;
  std::vector<PageRecords> pages;
  for (const WatchEntry& entry : entries)
    if (stems.insert(workdir::pageStem(entry.name)).second)
      pages.push_back({entry.name, &logNames[workdir::changeLogPath(workdir::snapshotPath(entry.name))]});
  // Each page's files are its own (its stem's link, log and temporary
  // files; pagewatch's shared logs only read), so pages go side by side.
  std::vector<std::optional<std::string>> errors(pages.size());
  workdir::onThreads(pages.size(), workdir::pageThreads(), [&](size_t at) { errors[at] = catchUpPage(pages[at]); });
  CatchUpResult result;
  for (const std::optional<std::string>& error : errors)
    if (error) {
      result.messages += *error;
      result.complete = false;
    }
  removeStale(stems);
  return result;
}

}  // namespace pagewatch::catchup
