#include "change_log.h"

#include <cstdio>

#include "runner.h"
#include "similarity/score.h"
#include "similarity/ssdeep.h"

namespace pagewatch {
namespace {

// Errors are ignored: an empty signature scores 0 against anything.
std::string signatureOf(const std::string& path) {
  readHandle file(path);
  return file.fd() < 0 ? std::string() : similarity::signatureOfFile(file.fd()).signature;
}

std::string separatorLine(const std::string& stamp) {
  return std::string(33, '_') + " " + stamp + " " + std::string(34, '_') + "\n";
}

}  // namespace

int64_t fuzzyCompare(const std::string& file1, const std::string& file2) {
  return similarity::compareSignatures(signatureOf(file1), signatureOf(file2)).score;
}

std::string changeLogPath(const std::string& snapshotPath) {
  return "./diff/" + snapshotPath.substr(snapshotPath.rfind('/') + 1) + "_diff";
}

std::string timestamp(std::time_t when) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  localtime_r(&when, &t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d %s %d %02d:%02d:%02d", t.tm_year + 1900, months[t.tm_mon],
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

changeReport compareAndLog(const std::string& snapshotPath) {
  const std::string newPath = snapshotPath + "_new";
  const int64_t hashScore = fuzzyCompare(newPath, snapshotPath);
  changeReport report{snapshotPath + ": " + std::to_string(hashScore) + "\n", std::nullopt};
  const std::string diffOutput =
      hashScore < hashTreshold ? runProgram("diff", {newPath, snapshotPath}) : std::string();
  const std::string log = changeLogPath(snapshotPath);
  // The time is read only now, after diff has finished.
  report.fatal = appendFile(log, separatorLine(timestamp(std::time(nullptr))));
  if (!report.fatal) report.fatal = appendFile(log, diffOutput);
  return report;
}

}  // namespace pagewatch
