// SPDX-License-Identifier: MIT
#include "watch/snapshot.h"

#include <new>
#include <utility>

#include "normaliser/formatter.h"
#include "watch/line_breaks.h"
#include "watch/runner.h"
#include "watch/signatures.h"
#include "watch/threaded_sink.h"
#include "workdir/paths.h"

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

// The line breaks and the file's writes each take the layout on a thread
// of their own while the page's layout is written.
bool writeSnapshotFile(const std::string& path, normaliser::PageText page) {
  return createFileFrom(path, [&page](FileWriter& file) {
    FileSink toFile(file);
    ThreadedSink written(toFile);
    LineBreakingSink breaks(written);
    ThreadedSink broken(breaks);
    normaliser::writeLayout(std::move(page), broken);
    broken.finish();
    written.finish();
  });
}

ChangeReport storeAndCompare(const std::string& snapshotPath, const std::string& newPath, normaliser::PageText page,
                             StoredSignature& stored, RetiredSnapshots& retired) {
  // A partial new snapshot (a full disk) must never replace the stored one.
  if (!writeSnapshotFile(newPath, std::move(page))) removeFile(newPath);
  ChangeReport report;
  if (pathExists(snapshotPath)) {
    const std::string newSignature = signatureOfPath(newPath);
    report = compareAndLog(snapshotPath, newSignature, stored.now());
    // The run stops with the new snapshot left beside the stored one.
    if (report.fatal) return report;
  }
  // A rename that fails leaves the stored snapshot; the next run compares against it again.
  (void)renameFile(newPath, snapshotPath);
  retired.retire(stored.release());
  return report;
}

// The entry ends as if its command had never run. The change step makes
// all it writes before it appends to the change log, so that is untouched.
ChangeReport outOfMemory(const std::string& newPath, size_t pageSize) {
  removeFile(newPath);
  return ChangeReport{{}, std::nullopt, pageSize};
}

}  // namespace

void writeSnapshot(normaliser::PageText page, normaliser::LayoutSink& sink, size_t bufferSize) {
  LineBreakingSink breaks(sink);
  normaliser::writeLayout(std::move(page), breaks, bufferSize);
}

ChangeReport runAndCompare(const std::string& snapshotPath, const std::string& commandLine, RetiredSnapshots& retired) {
  const std::string newPath = workdir::newSnapshotPath(snapshotPath);
  StoredSignature stored(snapshotPath);
  normaliser::PageText page;
  try {
    page = runCommandLine(commandLine, [&retired] { retired.closeAside(); });
  } catch (const OutputTooLarge& tooLarge) {
    return outOfMemory(newPath, tooLarge.bytesRead);
  } catch (const std::bad_alloc&) {
    return outOfMemory(newPath, 0);  // before the command's output was read
  }
  const size_t pageSize = page.size();
  try {
    return storeAndCompare(snapshotPath, newPath, std::move(page), stored, retired);
  } catch (const std::bad_alloc&) {
    return outOfMemory(newPath, pageSize);
  }
}

}  // namespace pagewatch
