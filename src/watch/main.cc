// SPDX-License-Identifier: MIT
// pagewatch: runs every command of ./curlfile.txt, stores each page's
// normalised snapshot under ./results, logs what changed under ./diff and
// prints one score line per page that had a snapshot before.
#include <unistd.h>

#include <string>
#include <string_view>

#include "watch/snapshot.h"
#include "watch/usage.h"
#include "workdir/files.h"
#include "workdir/paths.h"
#include "workdir/run_lock.h"
#include "workdir/watch_list.h"

namespace {

// Nothing is left to tell of a failed write to standard output or error.
void writeOut(int fd, std::string_view text) { (void)pagewatch::writeAll(fd, text); }

}  // namespace

int main(int argc, char* argv[]) {
  using namespace pagewatch;
  // Asking for help must never start a run; every other argument is ignored.
  if (const std::optional<std::string> reply = replyToSoleOption(argc, argv, "pagewatch", PagewatchUsage)) {
    writeOut(STDOUT_FILENO, *reply);
    return 0;
  }
  const RunLock lock(std::string(workdir::SnapshotDir));  // until the run ends, whichever way
  const std::string watchList = readFile(std::string(workdir::WatchListPath));
  std::string report;
  for (const WatchEntry& entry : pairEntries(splitLines(watchList))) {
    const ChangeReport change = runAndCompare(workdir::snapshotPath(entry.name), entry.command);
    if (change.fatal) {
      writeOut(STDERR_FILENO, "panic: " + change.fatal->message() + "\n");
      return 2;
    }
    if (change.outOfMemory) {
      writeOut(STDERR_FILENO, "pagewatch: " + entry.name + ": out of memory (page of " +
                                  std::to_string(*change.outOfMemory) + " bytes), skipped\n");
    }
    report += change.reportLine;
  }
  writeOut(STDOUT_FILENO, report + "\n");
  return 0;
}
