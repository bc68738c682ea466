// SPDX-License-Identifier: MIT
// pagewatch: runs every command of ./curlfile.txt, stores each page's
// normalised snapshot under ./results, logs what changed under ./diff and
// prints one score line per page that had a snapshot before.
#include <malloc.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "cli/usage.h"
#include "watch/snapshot.h"
#include "workdir/files.h"
#include "workdir/paths.h"
#include "workdir/run_lock.h"
#include "workdir/watch_list.h"

namespace {

// Nothing is left to tell of a failed write to standard output or error.
void writeOut(int fd, std::string_view text) { (void)pagewatch::writeAll(fd, text); }

constexpr option Options[] = {pagewatch::HelpEntry, pagewatch::VersionEntry, {}};
constexpr std::string_view Usage =
    "usage: pagewatch\n"
    "Runs every entry of ./curlfile.txt (a name line, then a shell command line\n"
    "that prints the page), stores each page's normalised snapshot as\n"
    "./results/NAME, appends a dated record to ./diff/LAST_diff (with the diff\n"
    "of the two snapshots when the score is below 90), and prints one line\n"
    "\"./results/NAME: SCORE\" per page that had a snapshot, then an empty line.\n"
    "results/ and diff/ must exist; pagewatch-check checks the whole setup.\n"
    "Exit status: 0 when the run completed, 2 when a change-log write failed or\n"
    "for a wrong argument: --help, -h and --version are options only as the sole\n"
    "argument, and any other argument runs nothing. See man pagewatch.\n";

}  // namespace

int main(int argc, char* argv[]) {
  using namespace pagewatch;
  // Any argument ends the program before the lock is taken: a reply to
  // --help, -h or --version, or a usage error. A run takes none.
  const Program program{"pagewatch", Usage, Options};
  if (const std::optional<int> status = readOptions(program, argc, argv, [](int, const char*) { return std::nullopt; }))
    return *status;
  // The threads of an entry allocate little: an arena of their own would
  // reserve 64 MiB of address space each, which a limit on it (ulimit -v)
  // would then take from the page.
  (void)::mallopt(M_ARENA_MAX, 1);
  const RunLock lock{std::string(workdir::SnapshotDir)};  // until the run ends, whichever way
  const std::string watchList = readFile(std::string(workdir::WatchListPath));
  std::string report;
  RetiredSnapshots retired;
  for (const WatchEntry& entry : pairEntries(splitLines(watchList))) {
    const ChangeReport change = runAndCompare(workdir::snapshotPath(entry.name), entry.command, retired);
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
