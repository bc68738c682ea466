// SPDX-License-Identifier: MIT
#include "snapshot.h"

#include "line_breaks.h"
#include "normaliser/formatter.h"
#include "runner.h"

namespace pagewatch {

ChangeReport runAndCompare(const std::string& snapshotPath, const std::string& commandLine) {
  const std::string snapshot = breakAfterBracesAndSemicolons(normaliser::layoutOf(runCommandLine(commandLine)));
  const std::string newPath = snapshotPath + "_new";
  // A partial new snapshot (a full disk) must never replace the stored one.
  if (!writeFile(newPath, snapshot)) removeFile(newPath);
  ChangeReport report;
  if (pathExists(snapshotPath)) {
    report = compareAndLog(snapshotPath);
    // The run stops with the new snapshot left beside the stored one.
    if (report.fatal) return report;
  }
  renameFile(newPath, snapshotPath);
  return report;
}

}  // namespace pagewatch
