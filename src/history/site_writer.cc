// SPDX-License-Identifier: MIT
#include "history/site_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "workdir/files.h"
#include "workdir/hash.h"

namespace pagewatch::history {
namespace {

// Temporary files are hidden and carry this ending: a build removes those
// of the files that the mark names.
constexpr std::string_view TempSuffix = ".tmp";

constexpr std::string_view MarkHeading = "# pagewatch-history's site: its builds remove no file but those named here\n";

// The caller hands over errno as a value, since the calls made here to build the message could
// change it.
std::string failure(const char* what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

// The mark's text: the heading, a name a line, and a line of the hash of
// all before it, so that a mark damaged names nothing.
std::string markOf(const std::set<std::string, std::less<>>& names) {
  std::string text(MarkHeading);
  for (const std::string& name : names)
    if (name != MarkName) text.append(name).append("\n");
  return text + "# " + workdir::hexDigest(workdir::contentHash(text)) + "\n";
}

// The names a mark holds; none when it is not as a build wrote it.
std::set<std::string, std::less<>> namesIn(std::string_view mark) {
  constexpr size_t hashLine = 2 + 16 + 1;
  if (mark.size() < MarkHeading.size() + hashLine || !mark.starts_with(MarkHeading)) return {};
  const std::string_view text = mark.substr(0, mark.size() - hashLine);
  if (mark.substr(text.size()) != "# " + workdir::hexDigest(workdir::contentHash(text)) + "\n") return {};
  std::set<std::string, std::less<>> names;
  for (size_t at = MarkHeading.size(), end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1)
    names.emplace(text.substr(at, end - at));
  return names;
}

// The error that refuses dir, when it holds anything.
std::optional<std::string> refusal(const std::string& dir) {
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(dir.c_str()), ::closedir);
  if (!entries) return errno == ENOENT ? std::nullopt : std::optional(failure("cannot read", dir, errno));
  while (const dirent* entry = ::readdir(entries.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      return dir + ": not empty and not made by pagewatch-history; give --out a new or an empty directory";
  }
  return std::nullopt;
}

// Whether the regular file at path holds exactly bytes. Anything else there
// (a link, a FIFO) does not, and is replaced.
bool holds(const std::string& path, std::string_view bytes) {
  const ReadHandle file = ReadHandle::regularFile(path, O_NOFOLLOW);
  const int fd = file.fd();
  if (fd < 0) return false;
  struct stat st;
  bool same = ::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) == bytes.size();
  char buf[1 << 16];
  for (size_t at = 0; same && at < bytes.size();) {
    const ReadAllResult got = readAll(fd, buf);
    same = got.error == 0 && got.count > 0 && got.count <= bytes.size() - at &&
           std::memcmp(buf, bytes.data() + at, got.count) == 0;
    at += got.count;
  }
  return same;
}

}  // namespace

SiteWriter::SiteWriter(std::string dir) : dir_(std::move(dir)) {
  ::mkdir(dir_.c_str(), 0775);  // an error shows at the first put
}

std::optional<std::string> SiteWriter::put(const std::string& name, std::string_view bytes, bool compare) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    put_.insert(name);
  }
  const std::string path = dir_ + "/" + name;
  if (compare && holds(path, bytes)) return std::nullopt;
  const std::string temp = dir_ + "/." + name + std::string(TempSuffix);
  // Made afresh, so that one left by a build that was killed goes.
  if (!replaceFile(path, temp, bytes)) {
    const int error = errno;
    return failure("cannot write", path, error);
  }
  ++written_;
  return std::nullopt;
}

void SiteWriter::keep(const std::string& name) {
  const std::lock_guard<std::mutex> hold(lock_);
  put_.insert(name);
}

std::optional<std::string> SiteWriter::claim(const std::optional<std::string>& mark,
                                             const std::optional<std::string>& buildsFile) {
  if (mark) {
    marked_ = namesIn(*mark);
    return std::nullopt;
  }
  if (buildsFile) marked_ = {*buildsFile};
  else if (auto refused = refusal(dir_)) return refused;
  return put(std::string(MarkName), markOf(marked_));
}

std::optional<std::string> SiteWriter::finish() {
  std::optional<std::string> error;
  std::set<std::string, std::less<>> names = put_;
  for (const std::string& name : marked_) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;  // no file here
    ::unlink((dir_ + "/." + name + std::string(TempSuffix)).c_str());  // left by a build cut short
    if (put_.contains(name)) continue;
    const std::string path = dir_ + "/" + name;
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) continue;
    if (!error) error = failure("cannot remove", path, errno);
    names.insert(name);  // for the next build to remove
  }
  const auto markError = put(std::string(MarkName), markOf(names));
  return error ? error : markError;
}

}  // namespace pagewatch::history
