// SPDX-License-Identifier: MIT
// The output directory of a build. A file whose bytes would not change is
// left as it is (so its time stamp, and a web server's validators, stay);
// any other is written to a temporary file beside it and renamed into
// place, so a reader (a browser, a web server, a feed reader) sees the old
// file or the new one, never a part. Threads may put and keep files at
// once, each its own. It writes only into a directory that a build made,
// and removes only files that a build wrote.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pagewatch::history {

// The hidden file that marks a directory as a build's, naming every file
// that the builds wrote there: the only files that a build removes.
inline constexpr std::string_view MarkName = ".pagewatch-history";

class SiteWriter {
 public:
  // dir is created when missing (not its parents).
  explicit SiteWriter(std::string dir);

  // Takes dir for this build when it holds the mark (whose text mark is,
  // nullopt when there is none) or a file that only a build writes
  // (buildsFile, its name: one of the builds' files from then on, removed
  // unless put again), or nothing at all; then marks it at once, so that a
  // build cut short leaves it marked. Any other directory is refused, with
  // the error that says so, and left as it is.
  std::optional<std::string> claim(const std::optional<std::string>& mark,
                                   const std::optional<std::string>& buildsFile);

  // Puts bytes at dir/name; returns an error such as
  // "cannot write history/index.html: No space left on device". With
  // compare false the file is written without first reading what is there,
  // for a file that changes on nearly every build.
  std::optional<std::string> put(const std::string& name, std::string_view bytes, bool compare = true);

  // Counts the file at dir/name as one of this build's, left as it is.
  void keep(const std::string& name);

  // Removes the files that the mark names and that this build did not put
  // or keep, and the temporary files of those it names that a build cut
  // short left; then names this build's files in the mark. Returns the
  // first error.
  std::optional<std::string> finish();

  const std::string& dir() const { return dir_; }

  // How many files put wrote, as opposed to found unchanged.
  size_t written() const { return written_.load(); }

 private:
  std::string dir_;
  std::set<std::string, std::less<>> marked_;  // the files the mark named when claimed
  std::mutex lock_;                            // of put_
  std::set<std::string, std::less<>> put_;
  std::atomic<size_t> written_ = 0;
};

}  // namespace pagewatch::history
