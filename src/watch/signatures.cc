// SPDX-License-Identifier: MIT
#include "watch/signatures.h"

#include <time.h>

#include <system_error>
#include <utility>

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
std::string signatureOf(int fd) {
  if (fd < 0) return {};
  FileBuffer room;
  if (const std::optional<std::string_view> bytes = room.readRegularFile(fd, LargestSnapshotReadWhole)) {
    return similarity::signatureOfBytes(*bytes).signature;
  }
  return similarity::signatureOfFile(fd).signature;
}

bool operator<(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool sameFileAsSeen(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim == b.st_mtim &&
         a.st_ctim == b.st_ctim;
}

// A file's times are stamped from the coarse clock. A change time older
// than the coarse clock's reading before the file was looked at cannot be
// the stamp of a later change.
bool settledBefore(const struct stat& st, const timespec& before) { return st.st_ctim < before; }

timespec coarseNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

}  // namespace

std::string signatureOfPath(const std::string& path) {
  const ReadHandle file(path);
  return signatureOf(file.fd());
}

StoredSignature::StoredSignature(const std::string& snapshotPath)
    : path_(snapshotPath), before_(coarseNow()), file_(ReadHandle::regularFile(snapshotPath)) {
  if (file_.fd() < 0 || ::fstat(file_.fd(), &seen_) != 0 || !settledBefore(seen_, before_)) return;
  try {
    aside_ = startJob([fd = file_.fd()] { return signatureOf(fd); });
  } catch (const std::system_error&) {
    // No thread: now() signs the file in turn.
  }
}

bool StoredSignature::unchanged() const {
  struct stat atPath {
  }, opened{};
  return ::stat(path_.c_str(), &atPath) == 0 && ::fstat(file_.fd(), &opened) == 0 && sameFileAsSeen(atPath, seen_) &&
         sameFileAsSeen(opened, seen_);
}

// A signature made aside of a file that changed meanwhile is waited for and
// dropped: its thread reads the descriptor that now() might otherwise close.
std::string StoredSignature::now() {
  if (!aside_.holds()) return signatureOfPath(path_);
  std::string signature = aside_.get();
  return unchanged() ? signature : signatureOfPath(path_);
}

// The batch before has long been closed: a whole entry ran since.
void RetiredSnapshots::closeAside() {
  if (held_.empty()) return;
  closer_.wait();
  std::vector<ReadHandle> batch = std::exchange(held_, {});
  try {
    closer_ = startJob([files = std::move(batch)] {});  // closed as the job's function is destroyed
  } catch (const std::system_error&) {
    // The batch closes here, with the job that never started.
  }
}

}  // namespace pagewatch
