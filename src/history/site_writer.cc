// SPDX-License-Identifier: MIT
#include "history/site_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "files.h"
#include "history/file_names.h"

namespace pagewatch::history {
namespace {

// Temporary files are hidden and carry this ending, so a later build can
// tell them from anything else in the directory.
constexpr std::string_view TempSuffix = ".tmp";

std::string failure(const char* what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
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
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    same = n > 0 && static_cast<size_t>(n) <= bytes.size() - at &&
           std::memcmp(buf, bytes.data() + at, static_cast<size_t>(n)) == 0;
    at += n > 0 ? static_cast<size_t>(n) : 0;
  }
  return same;
}

// errno of the first failure, or 0.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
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
  ::unlink(temp.c_str());  // left by a build that was killed
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  if (fd < 0) return failure("cannot write", path, errno);
  int error = writeAll(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return failure("cannot write", path, error);
  }
  ++written_;
  return std::nullopt;
}

bool SiteWriter::keep(const std::string& name) {
  struct stat st;
  if (::stat((dir_ + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::lock_guard<std::mutex> hold(lock_);
  put_.insert(name);
  return true;
}

std::optional<std::string> SiteWriter::removeStale() const {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dir_.c_str()), ::closedir);
  if (!dir) return failure("cannot read", dir_, errno);
  std::optional<std::string> error;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    const bool stale = (isPageFileName(name) && !put_.contains(name)) ||
                       (name.starts_with(".") && name.ends_with(TempSuffix) && name.size() > 1 + TempSuffix.size());
    if (!stale) continue;
    const std::string path = dir_ + "/" + std::string(name);
    if (::unlink(path.c_str()) != 0 && !error) error = failure("cannot remove", path, errno);
  }
  return error;
}

}  // namespace pagewatch::history
