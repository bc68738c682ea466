// SPDX-License-Identifier: MIT
// The signatures the change step compares. The stored snapshot does not
// depend on the command, so it is signed on a kept thread from the start of
// the entry's cycle, while the command runs, and the signature is
// kept only if the file it was made of is still the one at its path,
// unchanged; else it is signed again, as if it had never been signed aside.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "watch/kept_threads.h"
#include "workdir/files.h"

namespace pagewatch {

// The fuzzy signature of what is at path now, read through a descriptor;
// empty when it has none or cannot be opened.
std::string signatureOfPath(const std::string& path);

class StoredSignature {
 public:
  // Starts signing the regular file at snapshotPath, if there is one that
  // has not changed within the clock's last tick (a change in the same tick
  // might leave its change time as it was).
  explicit StoredSignature(const std::string& snapshotPath);
  // Waits for the signing; its result is then dropped.
  ~StoredSignature() = default;
  StoredSignature(const StoredSignature&) = delete;
  StoredSignature& operator=(const StoredSignature&) = delete;

  // signatureOfPath(snapshotPath) as of now: the one made aside when the
  // path still names the file it was made of, with the same size and the
  // same modification and change times. Once only.
  std::string now();
  // The descriptor of the file signed aside, for closing later; the file
  // itself when it was not signed aside.
  ReadHandle release() { return std::move(file_); }

 private:
  bool unchanged() const;

  std::string path_;
  timespec before_;  // the coarse clock, before the file was opened
  ReadHandle file_;
  struct stat seen_ {};
  Job<std::string> aside_;  // after file_: it ends before file_ closes
};

// The stored snapshots that their entries' renames replaced, still open.
// Closing the last descriptor of a removed file frees its blocks, which may
// wait on the disk (a discard, on some file systems for every file); so they
// are closed on a kept thread while the next command runs. Not
// before it has started: a child started meanwhile would inherit one and
// wait for that itself.
class RetiredSnapshots {
 public:
  RetiredSnapshots() = default;
  // Waits for the closing; what is still held is closed here.
  ~RetiredSnapshots() = default;
  RetiredSnapshots(const RetiredSnapshots&) = delete;
  RetiredSnapshots& operator=(const RetiredSnapshots&) = delete;

  void retire(ReadHandle file) { held_.push_back(std::move(file)); }
  // Closes what is held on a kept thread (here, if none can be had).
  void closeAside();

 private:
  std::vector<ReadHandle> held_;
  Job<void> closer_;
};

}  // namespace pagewatch
