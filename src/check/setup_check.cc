// SPDX-License-Identifier: MIT
#include "check/setup_check.h"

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
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    out.push_back(onPath(dir, Severity::Error,
                         errno == ENOENT ? "missing: " + std::string(whenMissing) + " (mkdir " + dir + ")"
                                         : std::string("cannot be inspected: ") + std::strerror(errno)));
  } else if (!S_ISDIR(st.st_mode)) {
    out.push_back(onPath(dir, Severity::Error, "not a directory: " + std::string(whenMissing)));
  } else if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    out.push_back(onPath(dir, Severity::Error, "not writable: " + std::string(whenMissing)));
  } else if (st.st_mode & S_IWOTH) {
    out.push_back(onPath(dir, Severity::Warning, "writable by other users, who can then replace its files"));
  }
}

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

// Carriage returns, blank lines and an unpaired last line: what shifts or
// spoils the pairing. lines[count] on is the empty text after a final "\n".
void checkLines(const std::vector<std::string_view>& lines, size_t count, std::vector<Finding>& out) {
  std::vector<int> crLines;
  for (size_t i = 0; i < count; ++i) {
    if (lines[i].ends_with('\r')) crLines.push_back(static_cast<int>(i + 1));
    if (lines[i].empty() || lines[i] == "\r")  // blank in a CRLF list too
      out.push_back(onLine(static_cast<int>(i + 1), Severity::Error,
                           "blank line: lines pair by position, name then command, so it shifts the pairing"));
  }
  if (!crLines.empty()) {
    const size_t more = crLines.size() - 1;
    out.push_back(onLine(crLines.front(), Severity::Error,
                         "line ends in a carriage return" +
                             (more ? " (and " + counted(more, "more line", "more lines") + ")" : "") +
                             ", saved with CRLF line ends? The CR stays part of the name or command; convert with "
                             "sed -i 's/\\r$//' curlfile.txt"));
  }
  if (count % 2 == 1)
    out.push_back(
        onLine(static_cast<int>(count), Severity::Error, "unpaired last line: a name without a command line"));
}

std::string lastComponent(const std::string& name) { return name.substr(name.rfind('/') + 1); }

bool hasDotDotComponent(std::string_view name) {
  for (size_t start = 0;;) {
    const size_t slash = name.find('/', start);
    if (name.substr(start, slash - start) == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

long longestFileName(const std::string& dir) {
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
// entry's new snapshot being another's snapshot.
void checkNamesTogether(const std::vector<WatchEntry>& entries, std::vector<Finding>& out) {
  std::map<std::string, int> byName, byLog;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    const int line = static_cast<int>(2 * i + 1);
    if (name.empty()) continue;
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
    if (!name.ends_with("_new")) continue;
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
  // The form pagewatch-fetch writes: DIR/NAME, fetched ahead of the run.
  const size_t slash = file->find('/');
  const bool fetched = slash != std::string::npos && slash > 0 && file->find('/', slash + 1) == std::string::npos;
  out.push_back(onLine(
      line, Severity::Warning,
      *file + " is missing, so the page is empty" + (fetched ? ": pagewatch-fetch has not fetched it yet" : "")));
}

// Whether a run holds the lock on results/ now: its new snapshots are then
// its own, not left behind.
bool runInProgress() {
  const ReadHandle results(resultsDir(), O_DIRECTORY);
  return results.fd() >= 0 && ::flock(results.fd(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

void checkSnapshot(const std::string& path, std::vector<Finding>& out) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;  // not stored yet
  if (!S_ISREG(st.st_mode)) {
    out.push_back(onPath(path, Severity::Warning, "not a regular file: it cannot be scored, and a run replaces it"));
    return;
  }
  const ReadHandle file = ReadHandle::regularFile(path);
  if (file.fd() < 0) return;
  const similarity::SignatureResult signature = similarity::signatureOfFile(file.fd());
  if (signature.error == similarity::ErrFileTooSmall) {
    out.push_back(onPath(path, Severity::Warning,
                         "snapshot of " + counted(static_cast<uint64_t>(st.st_size), "byte", "bytes") + ", under " +
                             std::to_string(similarity::MinFileSize) +
                             ": it cannot be scored (always 0), so changes show by its diff alone"));
  } else if (signature.error == similarity::ErrBlockSizeTooSmall) {
    out.push_back(onPath(path, Severity::Warning,
                         "snapshot with too little variety for a signature: it cannot be scored (always 0), so "
                         "changes show by its diff alone"));
  }
}

void checkStoredFiles(const std::vector<WatchEntry>& entries, std::vector<Finding>& out) {
  std::set<std::string> names;
  for (const WatchEntry& entry : entries) names.insert(entry.name);
  const bool running = runInProgress();
  for (const WatchEntry& entry : entries) {
    if (storesNothing(entry.name)) continue;
    const std::string snapshot = resultsDir() + "/" + entry.name;
    checkSnapshot(snapshot, out);
    struct stat st;
    if (!running && !names.count(entry.name + "_new") && ::lstat((snapshot + "_new").c_str(), &st) == 0)
      out.push_back(onPath(snapshot + "_new", Severity::Error,
                           "a new snapshot left behind by a run that was stopped or could not rename it"));
    const std::string log = workdir::changeLogPath("./" + snapshot).substr(2);
    if (::stat(log.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      out.push_back(onPath(log, Severity::Warning, "not a regular file: changes cannot be logged in it"));
  }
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
  std::vector<Finding> onLines;
  checkLines(lines, text->empty() ? 0 : text->ends_with('\n') ? lines.size() - 1 : lines.size(), onLines);
  const bool resultsUsable = isUsableDirectory(resultsDir());
  for (size_t i = 0; i < entries.size(); ++i) {
    checkName(entries[i].name, static_cast<int>(2 * i + 1), resultsUsable, onLines);
    checkCommand(entries[i].command, static_cast<int>(2 * i + 2), onLines);
  }
  checkNamesTogether(entries, onLines);
  std::stable_sort(onLines.begin(), onLines.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
  out.insert(out.end(), onLines.begin(), onLines.end());
  if (resultsUsable) checkStoredFiles(entries, out);
  return entries;
}

}  // namespace

bool storesNothing(const std::string& name) {
  const std::string last = lastComponent(name);
  return last.empty() || last == "." || last == ".." || hasDotDotComponent(name) ||
         name.find('\0') != std::string::npos;
}

std::string formatFinding(const Finding& finding) {
  const std::string where = finding.line > 0 ? finding.path + ":" + std::to_string(finding.line) : finding.path;
  return where + (finding.severity == Severity::Error ? ": error: " : ": warning: ") + finding.what + "\n";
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
