// SPDX-License-Identifier: MIT
#include "check/setup_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "check/rules_check.h"
#include "cli/words.h"
#include "similarity/ssdeep.h"
#include "workdir/command_line.h"
#include "workdir/files.h"
#include "workdir/paths.h"
#include "workdir/watch_list.h"

namespace pagewatch::check {
namespace {

constexpr std::string_view WatchList = workdir::WatchListName;

// The snapshots' and change logs' directories, as relative names.
std::string resultsDir() { return std::string(workdir::SnapshotDirName); }
std::string logsDir() { return std::string(workdir::ChangeLogDirName); }

Finding onLine(int line, Severity severity, std::string what) {
  return {std::string(WatchList), line, severity, std::move(what)};
}
Finding onPath(std::string path, Severity severity, std::string what) {
  return {std::move(path), 0, severity, std::move(what)};
}

// A directory that runs write into: results/ or diff/.
void checkDirectory(const std::string& dir, std::string_view whenMissing, std::vector<Finding>& out) {
  // stat follows links, so a link to a directory passes as one. The branches go from the most
  // basic fault onwards, and only the first that applies is reported.
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    out.push_back(onPath(dir, Severity::Error,
                         errno == ENOENT ? "missing: " + std::string(whenMissing) + " (mkdir " + dir + ")"
                                         : std::string("cannot be inspected: ") + std::strerror(errno)));
  } else if (!S_ISDIR(st.st_mode)) {
    out.push_back(onPath(dir, Severity::Error, "not a directory: " + std::string(whenMissing)));
  } else if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    // Adding or replacing a file in a directory takes both write and search permission. access
    // judges by the real user and group ids, not the effective ones.
    out.push_back(onPath(dir, Severity::Error, "not writable: " + std::string(whenMissing)));
  } else if (st.st_mode & S_IWOTH) {
    out.push_back(onPath(dir, Severity::Warning, "writable by other users, who can then replace its files"));
  }
}

// Asks without adding a finding, since checkDirectory has reported the fault already. With the
// answer, checkSetup skips the checks that would repeat it for each entry.
bool isUsableDirectory(const std::string& dir) {
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The watch list's text, or nullopt with the finding that explains why not.
std::optional<std::string> watchListText(std::vector<Finding>& out) {
  const std::string path(WatchList);
  struct stat st;
  std::string problem;
  if (::stat(path.c_str(), &st) != 0) {
    problem = errno == ENOENT ? "missing: a run has no pages to watch"
                              : std::string("cannot be read: ") + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    problem = "a directory: a run has no pages to watch";
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file: not read here, so as not to wait for a writer or take the list from a run";
  } else if (::access(path.c_str(), R_OK) != 0) {
    problem = "cannot be read: a run has no pages to watch";
  }
  if (!problem.empty()) {
    out.push_back(onPath(path, Severity::Error, problem));
    return std::nullopt;
  }
  // Nor is a FIFO put in its place since then waited for.
  std::string text;
  (void)readWatchList(text);
  return text;
}

bool isBlank(std::string_view line) { return line.empty() || line == "\r"; }  // blank in a CRLF list too

// Whether each line sits one place off from where it was written: lines
// pair by position, so after an odd number of blank lines a command reads
// as a name and a name as a command.
std::vector<bool> offByOne(const std::vector<std::string_view>& lines) {
  std::vector<bool> off(lines.size());
  bool shifted = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    off[i] = shifted;
    if (isBlank(lines[i])) shifted = !shifted;
  }
  return off;
}

// A few lines, quoted, for a finding: "a", "b" and 3 more.
constexpr size_t LinesShown = 2;
std::string someOf(const std::vector<std::string_view>& lines) {
  std::string out;
  for (size_t i = 0; i < std::min(lines.size(), LinesShown); ++i) {
    out += i == 0 ? "\"" : ", \"";
    out += lines[i].substr(0, lines[i].size() - (lines[i].ends_with('\r') ? 1 : 0));
    out += '"';
  }
  if (lines.size() > LinesShown) out += " and " + std::to_string(lines.size() - LinesShown) + " more";
  return out;
}

// The roles that lines [from, to) take when they pair off by one.
std::string swappedRoles(const std::vector<std::string_view>& lines, size_t from, size_t to) {
  std::vector<std::string_view> names, commands;  // as written
  for (size_t i = from; i < to; ++i) (i % 2 == 1 ? names : commands).push_back(lines[i]);
  std::string out;
  if (!names.empty()) out = "names read as commands (" + someOf(names) + ")";
  if (!commands.empty())
    out += (out.empty() ? "commands read as names (" : " and commands as names (") + someOf(commands) + ")";
  return out;
}

// What the blank line lines[at] does to the pairing up to the next blank
// line, lines[next] (or the list's end, count); shifted when an odd number
// of blank lines, this one included, come before the lines after it.
std::string blankLineWhat(const std::vector<std::string_view>& lines, size_t at, size_t next, size_t count,
                          bool shifted, size_t previous) {
  std::string what = at % 2 == 0
                         ? std::string("blank line: read as an empty name")
                         : "blank line: read as line " + std::to_string(at) + "'s command, which prints nothing";
  if (next > at + 1) {
    const std::string first = std::to_string(at + 2);
    const std::string span = next == count    ? std::string("every line after it")
                             : next == at + 2 ? "line " + first
                                              : "lines " + first + " to " + std::to_string(next);
    if (shifted) what += ", and pairs " + span + " off by one: " + swappedRoles(lines, at + 1, next);
    else what += ", which undoes the blank line " + std::to_string(previous + 1) + " for " + span;
  }
  return what + "; remove the line";
}

// Carriage returns, blank lines and an unpaired last line: what shifts or
// spoils the pairing. lines[count] on is the empty text after a final "\n";
// off is offByOne(lines).
void checkLines(const std::vector<std::string_view>& lines, size_t count, const std::vector<bool>& off,
                std::vector<Finding>& out) {
  std::vector<int> crLines;
  size_t previousBlank = 0, nonBlank = 0, lastNonBlank = 0;
  for (size_t i = 0; i < count; ++i) {
    if (lines[i].ends_with('\r')) crLines.push_back(static_cast<int>(i + 1));
    if (!isBlank(lines[i])) {
      ++nonBlank;
      lastNonBlank = i;
      continue;
    }
    size_t next = i + 1;
    while (next < count && !isBlank(lines[next])) ++next;
    out.push_back(
        onLine(static_cast<int>(i + 1), Severity::Error, blankLineWhat(lines, i, next, count, !off[i], previousBlank)));
    previousBlank = i;
  }
  if (!crLines.empty()) {
    const size_t more = crLines.size() - 1;
    out.push_back(onLine(crLines.front(), Severity::Error,
                         "line ends in a carriage return" +
                             (more ? " (and " + counted(more, "more line", "more lines") + ")" : "") +
                             ", saved with CRLF line ends? The CR stays part of the name or command; convert with "
                             "sed -i 's/\\r$//' curlfile.txt"));
  }
  // Once the blank lines are gone, as their findings advise.
  if (nonBlank % 2 == 1)
    out.push_back(onLine(static_cast<int>(lastNonBlank + 1), Severity::Error,
                         std::string("unpaired last line: a name without a command line") +
                             (nonBlank < count ? ", once the blank lines are removed" : "")));
}

// Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole name comes back. A name
// ending in a slash, such as "a/", gives empty text.
std::string lastComponent(const std::string& name) { return name.substr(name.rfind('/') + 1); }

// Compares whole components: "a/../b" is caught, while "a..b" and "..." pass.
bool hasDotDotComponent(std::string_view name) {
  for (size_t start = 0;;) {
    const size_t slash = name.find('/', start);
    // For the last component slash is npos; the length is then far past the end, and substr cuts
    // it to what remains.
    if (name.substr(start, slash - start) == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

long longestFileName(const std::string& dir) {
  // pathconf gives -1 both for a failure and for a directory without a limit; NAME_MAX serves in
  // either case.
  const long max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return max > 0 ? max : NAME_MAX;
}

// Where a name's snapshot would go: its directory exists, is one, and is
// inside results/.
void checkNamePlace(const std::string& name, int line, std::vector<Finding>& out) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return;
  const std::string dir = resultsDir() + "/" + name.substr(0, slash);
  struct stat st;
  const bool missing = ::stat(dir.c_str(), &st) != 0;
  if (missing || !S_ISDIR(st.st_mode)) {
    out.push_back(onLine(line, Severity::Error,
                         dir + (missing ? " is missing" : " is not a directory") +
                             ": nothing is stored for this page (mkdir -p '" + dir + "')"));
    return;
  }
  char* inside = ::realpath(dir.c_str(), nullptr);
  char* results = ::realpath(resultsDir().c_str(), nullptr);
  if (inside && results && !(std::string(inside) + "/").starts_with(std::string(results) + "/"))
    out.push_back(onLine(line, Severity::Error, dir + " leaves " + resultsDir() + "/: it is " + inside));
  std::free(inside);
  std::free(results);
}

void checkName(const std::string& name, int line, bool resultsUsable, std::vector<Finding>& out) {
  if (name.empty() || name == "\r") return;  // a blank line, found as such
  if (name.find('\0') != std::string::npos) {
    out.push_back(onLine(line, Severity::Error, "name holds a NUL byte: nothing can be stored"));
    return;
  }
  const std::string last = lastComponent(name);
  if (last.empty() || last == "." || last == "..") {
    out.push_back(
        onLine(line, Severity::Error, "name ends in \"/\", \".\" or \"..\": its snapshot would be a directory"));
    return;
  }
  if (hasDotDotComponent(name)) {
    out.push_back(
        onLine(line, Severity::Error, "name has a \"..\" component: snapshots belong inside " + resultsDir() + "/"));
    return;
  }
  if (resultsUsable) checkNamePlace(name, line, out);
  const long longest = std::min(longestFileName(resultsDir()), longestFileName(logsDir()));
  const auto size = static_cast<long>(last.size());
  if (size + 4 > longest)
    out.push_back(onLine(line, Severity::Error,
                         "name too long: " + std::to_string(size) + " bytes after the last \"/\", over " +
                             std::to_string(longest - 4) + ": nothing can be stored"));
  else if (size + 5 > longest)
    out.push_back(onLine(line, Severity::Error,
                         "name too long: " + std::to_string(size) + " bytes after the last \"/\", over " +
                             std::to_string(longest - 5) + ": the page is stored but its changes are never logged"));
}

// Names that collide: one snapshot or change log for two entries, or one
// entry's new snapshot being another's snapshot. Names off by one (see
// offByOne) are the blank lines' findings, not their own.
void checkNamesTogether(const std::vector<WatchEntry>& entries, const std::vector<bool>& off,
                        std::vector<Finding>& out) {
  std::map<std::string, int> byName, byLog;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    const int line = static_cast<int>(2 * i + 1);
    if (name.empty() || off[2 * i]) continue;
    const std::string log = workdir::changeLogPath(workdir::snapshotPath(name)).substr(2);
    if (const auto same = byName.find(name); same != byName.end()) {
      out.push_back(onLine(line, Severity::Error,
                           "the same name as line " + std::to_string(same->second) + ": one snapshot for two pages"));
    } else if (const auto shared = byLog.find(log); shared != byLog.end()) {
      out.push_back(onLine(line, Severity::Error,
                           "shares its change log " + log + " with line " + std::to_string(shared->second)));
    }
    byName.emplace(name, line);
    byLog.emplace(log, line);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    if (!name.ends_with("_new") || off[2 * i]) continue;
    if (const auto base = byName.find(name.substr(0, name.size() - 4)); base != byName.end())
      out.push_back(onLine(static_cast<int>(2 * i + 1), Severity::Error,
                           "the name of line " + std::to_string(base->second) + " plus _new: each run of line " +
                               std::to_string(base->second) + " writes its new snapshot over this page's"));
  }
}

void checkCommand(const std::string& command, int line, std::vector<Finding>& out) {
  bool untimed = false, unfailing = false;
  for (const CurlCall& call : curlCallsOf(command)) {
    untimed |= !call.timeLimited;
    unfailing |= !call.failsOnError;
  }
  if (untimed)
    out.push_back(onLine(line, Severity::Warning,
                         "curl without --max-time: a server that never answers holds this run, and every later "
                         "one, for good"));
  if (unfailing)
    out.push_back(onLine(line, Severity::Warning, "curl without --fail: an HTTP error page is stored as the page"));
  const std::optional<std::string> file = catFileOf(command);
  if (!file || pathExists(*file)) return;
  // The form pagewatch-fetch writes: DIR/NAME, fetched ahead of the run,
  // which leaves no file for a page it could not fetch: an outage.
  const size_t slash = file->find('/');
  const bool fetched = slash != std::string::npos && slash > 0 && file->find('/', slash + 1) == std::string::npos;
  const std::string what = *file + " is missing, so the page is empty";
  out.push_back(fetched ? onLine(line, Severity::Note, what + ": pagewatch-fetch has not fetched it yet, or could not")
                        : onLine(line, Severity::Warning, what));
}

// Whether a run holds the lock on results/ now: its new snapshots are then
// its own, not left behind.
bool runInProgress() {
  const ReadHandle results(resultsDir(), O_DIRECTORY);
  return results.fd() >= 0 && ::flock(results.fd(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// What can be said of the stored snapshot of name: whether it is a file, and
// whether it can be scored, which is the page's own doing.
void checkSnapshot(const std::string& name, std::vector<Finding>& out) {
  const std::string path = resultsDir() + "/" + name;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;  // not stored yet
  if (!S_ISREG(st.st_mode)) {
    out.push_back(onPath(path, Severity::Warning, "not a regular file: it cannot be scored, and a run replaces it"));
    return;
  }
  if (st.st_size == 0) {
    const std::string tryIt = "pagewatch-check --try " + name;
    out.push_back(onPath(path, Severity::Note,
                         "snapshot of 0 bytes: the last fetch printed nothing (a failed fetch?); " + tryIt +
                             " shows what it prints now"));
    return;
  }
  const ReadHandle file = ReadHandle::regularFile(path);
  if (file.fd() < 0) return;
  const similarity::SignatureResult signature = similarity::signatureOfFile(file.fd());
  if (signature.error == similarity::ErrFileTooSmall) {
    out.push_back(onPath(path, Severity::Note,
                         "snapshot of " + counted(static_cast<uint64_t>(st.st_size), "byte", "bytes") + ", under " +
                             std::to_string(similarity::MinFileSize) +
                             ": it cannot be scored (always 0), so changes show by its diff alone"));
  } else if (signature.error == similarity::ErrBlockSizeTooSmall) {
    out.push_back(onPath(path, Severity::Note,
                         "snapshot with too little variety for a signature: it cannot be scored (always 0), so "
                         "changes show by its diff alone"));
  }
}

// Every file under results/ whose name ends in "_new", as its path from
// results/; links are not followed.
void findNewSnapshots(const std::string& dir, const std::string& prefix, std::vector<std::string>& found) {
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(dir.c_str()), ::closedir);
  if (!entries) return;
  while (const dirent* entry = ::readdir(entries.get())) {
    const std::string name = entry->d_name;
    std::string path = dir;
    path += '/';
    path += name;
    struct stat st;
    if (name == "." || name == ".." || ::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) findNewSnapshots(path, prefix + name + "/", found);
    else if (name.ends_with("_new")) found.push_back(prefix + name);
  }
}

// Where a new snapshot results/BASE_new that is no page's snapshot comes
// from. A run renames it over results/BASE, so one of an entry that
// stores nothing is never renamed.
std::string leftoverWhat(const std::string& base) {
  if (!storesNothing(base)) return "a new snapshot left behind by a run that was stopped or could not rename it";
  const bool blank = base.empty();
  return "the new snapshot of " +
         (blank ? std::string("an entry with an empty name (a blank line in curlfile.txt)")
                : "the entry \"" + base + "\"") +
         ", left by every run, which cannot rename it over the directory " + resultsDir() + "/" + base + ": remove " +
         (blank ? "the blank line" : "the entry") + ", then this file";
}

// New snapshots left behind, but for those of a run going on now.
void checkLeftovers(const std::vector<WatchEntry>& entries, std::vector<Finding>& out) {
  if (runInProgress()) return;
  std::set<std::string> names;
  for (const WatchEntry& entry : entries) names.insert(entry.name);
  std::vector<std::string> found;
  findNewSnapshots(resultsDir(), "", found);
  std::sort(found.begin(), found.end());
  for (const std::string& path : found)
    if (!names.count(path))  // else a page's own snapshot
      out.push_back(onPath(resultsDir() + "/" + path, Severity::Error, leftoverWhat(path.substr(0, path.size() - 4))));
}

void checkStoredFiles(const std::vector<WatchEntry>& entries, const std::vector<bool>& off, std::vector<Finding>& out) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    if (storesNothing(name) || off[2 * i]) continue;
    checkSnapshot(name, out);
    const std::string log = workdir::changeLogPath(workdir::snapshotPath(name)).substr(2);
    struct stat st;
    if (::stat(log.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      out.push_back(onPath(log, Severity::Warning, "not a regular file: changes cannot be logged in it"));
  }
  checkLeftovers(entries, out);
}

// The watch list's findings and then those of the files its entries have
// stored; its entries, or nullopt when it cannot be read.
std::optional<std::vector<WatchEntry>> checkWatchList(std::vector<Finding>& out) {
  const std::optional<std::string> text = watchListText(out);
  if (!text) return std::nullopt;
  const std::vector<std::string_view> lines = splitLines(*text);
  const std::vector<WatchEntry> entries = pairEntries(lines);
  if (text->empty())
    out.push_back(onPath(std::string(WatchList), Severity::Warning, "empty: a run has no pages to watch"));
  const std::vector<bool> off = offByOne(lines);
  std::vector<Finding> onLines;
  checkLines(lines, text->empty() ? 0 : text->ends_with('\n') ? lines.size() - 1 : lines.size(), off, onLines);
  const bool resultsUsable = isUsableDirectory(resultsDir());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!off[2 * i]) checkName(entries[i].name, static_cast<int>(2 * i + 1), resultsUsable, onLines);
    if (!off[2 * i + 1]) checkCommand(entries[i].command, static_cast<int>(2 * i + 2), onLines);
  }
  checkNamesTogether(entries, off, onLines);
  std::stable_sort(onLines.begin(), onLines.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
  out.insert(out.end(), onLines.begin(), onLines.end());
  if (resultsUsable) checkStoredFiles(entries, off, out);
  return entries;
}

constexpr std::string_view SeverityWords[] = {": error: ", ": warning: ", ": note: "};  // by Severity

}  // namespace

bool storesNothing(const std::string& name) {
  const std::string last = lastComponent(name);
  return last.empty() || last == "." || last == ".." || hasDotDotComponent(name) ||
         name.find('\0') != std::string::npos;
}

std::string formatFinding(const Finding& finding) {
  const std::string where = finding.line > 0 ? finding.path + ":" + std::to_string(finding.line) : finding.path;
  return where + std::string(SeverityWords[static_cast<int>(finding.severity)]) + finding.what + "\n";
}

std::vector<Finding> checkSetup() {
  std::vector<Finding> out;
  checkDirectory(resultsDir(), "every run stores nothing and reports nothing", out);
  checkDirectory(logsDir(), "no change is ever logged", out);
  const std::optional<std::vector<WatchEntry>> entries = checkWatchList(out);
  const std::vector<Finding> onRules = checkRules(entries ? &*entries : nullptr);
  out.insert(out.end(), onRules.begin(), onRules.end());
  return out;
}

}  // namespace pagewatch::check
