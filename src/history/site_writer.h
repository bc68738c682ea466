// SPDX-License-Identifier: MIT
// The output directory of a build. A file whose bytes would not change is
// left as it is (so its time stamp, and a web server's validators, stay);
// any other is written to a temporary file beside it and renamed into
// place, so a reader (a browser, a web server, a feed reader) sees the old
// file or the new one, never a part. Threads may put and keep files at
// once, each its own.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pagewatch::history {

class SiteWriter {
 public:
  // dir is created when missing (not its parents).
  explicit SiteWriter(std::string dir);

  // Puts bytes at dir/name; returns an error such as
  // "cannot write history/index.html: No space left on device". With
  // compare false the file is written without first reading what is there,
  // for a file that changes on nearly every build.
  std::optional<std::string> put(const std::string& name, std::string_view bytes, bool compare = true);

  // Counts the file at dir/name as one of this build's, left as it is;
  // false when there is none.
  bool keep(const std::string& name);

  // Removes page files (isPageFileName) that this build did not put, and
  // temporary files that an interrupted build left; returns the first error.
  std::optional<std::string> removeStale() const;

  const std::string& dir() const { return dir_; }

  // How many files put wrote, as opposed to found unchanged.
  size_t written() const { return written_.load(); }

 private:
  std::string dir_;
  std::mutex lock_;  // of put_
  std::set<std::string, std::less<>> put_;
  std::atomic<size_t> written_ = 0;
};

}  // namespace pagewatch::history
