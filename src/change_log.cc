// SPDX-License-Identifier: MIT
#include "change_log.h"

#include "runner.h"
#include "similarity/score.h"
#include "similarity/ssdeep.h"

namespace pagewatch {
namespace {

// Up to this size a snapshot is read whole and signed in memory, the faster
// form for pages of ordinary size. A larger one is signed as it is read: a
// buffer of its size would cost more to fill than the few extra piece
// hashes of that form, and memory then stays flat however large it is.
constexpr size_t LargestSnapshotReadWhole = size_t{16} << 20;

// Errors are ignored: an empty signature scores 0 against anything. Both
// forms give the same signature.
std::string signatureOf(const std::string& path, FileBuffer& room) {
  ReadHandle file(path);
  if (file.fd() < 0) return {};
  if (const std::optional<std::string_view> bytes = room.readRegularFile(file.fd(), LargestSnapshotReadWhole)) {
    return similarity::signatureOfBytes(*bytes).signature;
  }
  return similarity::signatureOfFile(file.fd()).signature;
}

}  // namespace

int64_t similarityOfFiles(const std::string& file1, const std::string& file2) {
  FileBuffer room;  // both files in turn, file1 first
  const std::string signature1 = signatureOf(file1, room);
  return similarity::compareSignatures(signature1, signatureOf(file2, room)).score;
}

ChangeReport compareAndLog(const std::string& snapshotPath) {
  const std::string newPath = snapshotPath + "_new";
  const int64_t score = similarityOfFiles(newPath, snapshotPath);
  ChangeReport report{snapshotPath + ": " + std::to_string(score) + "\n", std::nullopt};
  const std::string diffOutput =
      score < DiffScoreThreshold ? runProgram("diff", {newPath, snapshotPath}) : std::string();
  const std::string log = changeLogPath(snapshotPath);
  // The time is read only now, after diff has finished.
  report.fatal = appendFile(log, records::separatorLine(timestamp(std::time(nullptr))));
  if (!report.fatal) report.fatal = appendFile(log, diffOutput);
  return report;
}

}  // namespace pagewatch
