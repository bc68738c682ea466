// SPDX-License-Identifier: MIT
#include "watch/snapshot.h"

#include <new>
#include <optional>
#include <utility>

#include "normaliser/formatter.h"
#include "similarity/ssdeep.h"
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

// The signature of the snapshot, made of the chunks as they are written
// rather than of the file read back.
class SigningSink final : public normaliser::LayoutSink {
 public:
  void take(std::string_view bytes) override { signature_.feed(bytes); }
  std::string signature() const { return signature_.finish().signature; }

 private:
  similarity::SignatureStream signature_;
};

// The snapshot's signature, when every byte of it was written. The line
// breaks, the file's writes and the signature each take the layout on a
// thread of their own while the page's layout is written.
std::optional<std::string> writeSnapshotFile(const std::string& path, normaliser::PageText page) {
  SigningSink signing;
  const bool written = createFileFrom(path, [&page, &signing](FileWriter& file) {
    FileSink toFile(file);
    ThreadedSink writtenAndSigned{&toFile, &signing};
    LineBreakingSink breaks(writtenAndSigned);
    ThreadedSink broken{&breaks};
    normaliser::writeLayout(std::move(page), broken);
    broken.finish();
    writtenAndSigned.finish();
  });
  if (!written) return std::nullopt;
  return signing.signature();
}

ChangeReport storeAndCompare(const std::string& snapshotPath, const std::string& newPath, normaliser::PageText page,
                             StoredSignature& stored, RetiredSnapshots& retired) {
  const std::optional<std::string> written = writeSnapshotFile(newPath, std::move(page));
  // A partial new snapshot (a full disk) must never replace the stored one.
  if (!written) removeFile(newPath);
  ChangeReport report;
  if (pathExists(snapshotPath)) {
    // What is left of a snapshot not written whole is signed as it stands.
    const std::string newSignature = written ? *written : signatureOfPath(newPath);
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
