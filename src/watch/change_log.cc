// SPDX-License-Identifier: MIT
#include "watch/change_log.h"

#include <time.h>

#include "similarity/score.h"
#include "watch/runner.h"

namespace pagewatch {
namespace {

// The wall clock's second. time() may read a coarser clock that lags the
// one the kernel stamps a file's modification with, and a record must not
// be older than the snapshot written before it.
std::time_t wallClockSecond() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

}  // namespace

ChangeReport compareAndLog(const std::string& snapshotPath, const std::string& newSignature,
                           const std::string& storedSignature) {
  const std::string newPath = workdir::newSnapshotPath(snapshotPath);
  const int64_t score = similarity::compareSignatures(newSignature, storedSignature).score;
  ChangeReport report{snapshotPath + ": " + std::to_string(score) + "\n", std::nullopt, std::nullopt};
  const normaliser::PageText diffOutput =
      score < DiffScoreThreshold ? runProgram("diff", {newPath, snapshotPath}) : normaliser::PageText();
  const std::string log = changeLogPath(snapshotPath);
  // The time is read only now, after diff has finished.
  report.fatal = appendFile(log, records::separatorLine(timestamp(wallClockSecond())));
  if (!report.fatal) report.fatal = appendFile(log, diffOutput.view());
  return report;
}

}  // namespace pagewatch
