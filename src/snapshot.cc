// SPDX-License-Identifier: MIT
#include "snapshot.h"

#include <utility>

#include "line_breaks.h"
#include "normaliser/formatter.h"
#include "runner.h"

namespace pagewatch {
namespace {

// The snapshot goes into the file as it is written, never held whole.
class FileSink final : public normaliser::LayoutSink {
 public:
  explicit FileSink(FileWriter& file) : file_(file) {}
  void take(std::string_view bytes) override { file_.write(bytes); }

 private:
  FileWriter& file_;
};

bool writeSnapshotFile(const std::string& path, std::string page) {
  return writeFileFrom(path, [&page](FileWriter& file) {
    FileSink sink(file);
    writeSnapshot(std::move(page), sink);
  });
}

}  // namespace

void writeSnapshot(std::string page, normaliser::LayoutSink& sink, size_t bufferSize) {
  LineBreakingSink breaks(sink);
  normaliser::writeLayout(std::move(page), breaks, bufferSize);
}

ChangeReport runAndCompare(const std::string& snapshotPath, const std::string& commandLine) {
  const std::string newPath = snapshotPath + "_new";
  // A partial new snapshot (a full disk) must never replace the stored one.
  if (!writeSnapshotFile(newPath, runCommandLine(commandLine))) removeFile(newPath);
  ChangeReport report;
  if (pathExists(snapshotPath)) {
    report = compareAndLog(snapshotPath);
    // The run stops with the new snapshot left beside the stored one.
    if (report.fatal) return report;
  }
  // A rename that fails leaves the stored snapshot; the next run compares against it again.
  (void)renameFile(newPath, snapshotPath);
  return report;
}

}  // namespace pagewatch
