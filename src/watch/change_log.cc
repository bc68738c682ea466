// SPDX-License-Identifier: MIT
#include "watch/change_log.h"

#include <sys/stat.h>
#include <time.h>

#include <future>
#include <system_error>

#include "similarity/score.h"
#include "similarity/ssdeep.h"
#include "watch/runner.h"

namespace pagewatch {
namespace {

// Up to this size a snapshot is read whole and signed in memory, the faster
// form for pages of ordinary size. A larger one is signed as it is read: a
// buffer of its size would cost more to fill than the few extra piece
// hashes of that form, and memory then stays flat however large it is.
constexpr size_t LargestSnapshotReadWhole = size_t{16} << 20;

// Errors are ignored: an empty signature scores 0 against anything. Both
// forms give the same signature.
std::string signatureOf(int fd, FileBuffer& room) {
  if (fd < 0) return {};
  if (const std::optional<std::string_view> bytes = room.readRegularFile(fd, LargestSnapshotReadWhole)) {
    return similarity::signatureOfBytes(*bytes).signature;
  }
  return similarity::signatureOfFile(fd).signature;
}

bool tooLargeToReadWhole(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<uint64_t>(st.st_size) > LargestSnapshotReadWhole;
}

// The signature of the file open on fd, made on a thread of its own;
// nullopt when no thread can be started (the file is then signed in turn).
std::optional<std::future<std::string>> signedAside(int fd) {
  try {
    return std::async(std::launch::async, [fd] {
      FileBuffer own;
      return signatureOf(fd, own);
    });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// The wall clock's second. time() may read a coarser clock that lags the
// one the kernel stamps a file's modification with, and a record must not
// be older than the snapshot written before it.
std::time_t wallClockSecond() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

}  // namespace

// Two signatures that each stream a large file are made side by side, as
// neither depends on the other; smaller files are signed in turn, where a
// thread would cost more than it saves. A failed allocation on the other
// thread comes back through get(), as if it had been thrown here.
int64_t similarityOfFiles(const std::string& file1, const std::string& file2) {
  const ReadHandle handle1(file1), handle2(file2);
  FileBuffer room;  // both files in turn, file1 first
  std::optional<std::future<std::string>> aside;
  if (tooLargeToReadWhole(handle1.fd()) && tooLargeToReadWhole(handle2.fd())) aside = signedAside(handle1.fd());
  std::string signature1 = aside ? std::string() : signatureOf(handle1.fd(), room);
  const std::string signature2 = signatureOf(handle2.fd(), room);
  if (aside) signature1 = aside->get();
  return similarity::compareSignatures(signature1, signature2).score;
}

ChangeReport compareAndLog(const std::string& snapshotPath) {
  const std::string newPath = workdir::newSnapshotPath(snapshotPath);
  const int64_t score = similarityOfFiles(newPath, snapshotPath);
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
