// SPDX-License-Identifier: MIT
#include "workdir/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pagewatch {
namespace {

// The C string of a path, or nullptr when an embedded NUL would make the
// system see a different, shorter path.
const char* systemPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return nullptr;
  }
  return path.c_str();
}

int openPath(const std::string& path, int flags, mode_t mode = 0) {
  const char* cPath = systemPath(path);
  if (cPath == nullptr) return -1;
  int fd;
  do {
    fd = ::open(cPath, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

ReadAllResult readAll(int fd, std::span<char> buffer) {
  size_t used = 0;
  while (used < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {used, errno};
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  return {used, 0};
}

std::string reasonOf(int error) { return error == NotRegularFile ? "not a regular file" : std::strerror(error); }

ReadHandle::ReadHandle(const std::string& path, int flags)
    : fd_(openPath(path, O_RDONLY | flags)), error_(fd_ < 0 ? errno : 0) {}

namespace {

int kindError(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  return S_ISDIR(mode) ? EISDIR : NotRegularFile;
}

}  // namespace

ReadHandle ReadHandle::regularFile(const std::string& path, int flags) {
  // Where a look tells, what is no regular file is not even opened: an open
  // of a FIFO would release a writer waiting for its reader, only to close
  // the pipe on it and lose what it writes for someone else.
  struct stat status;
  const char* cPath = systemPath(path);
  if (cPath != nullptr && ::stat(cPath, &status) == 0 && !S_ISREG(status.st_mode))
    return {-1, kindError(status.st_mode)};
  // Something put in its place meanwhile is opened without waiting, and
  // seen for what it is.
  const int fd = openPath(path, O_RDONLY | O_NONBLOCK | flags);
  if (fd < 0) return {-1, errno};
  int error = ::fstat(fd, &status) != 0 ? errno : kindError(status.st_mode);
  // The flag was for the open alone: cleared, reads go as they always do,
  // whatever the file system makes of it.
  const int statusFlags = error == 0 ? ::fcntl(fd, F_GETFL) : 0;
  if (error == 0 && (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0)) error = errno;
  if (error == 0) return {fd, 0};
  ::close(fd);
  return {-1, error};
}

ReadHandle::~ReadHandle() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string_view> FileBuffer::readRegularFile(int fd, size_t largest) {
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const auto size = static_cast<size_t>(status.st_size);
  if (size > largest) return std::nullopt;
  // One byte past the size tells whether the file has grown.
  if (capacity_ < size + 1) {
    bytes_.reset();  // never both buffers at once
    capacity_ = 0;   // nor a stale size, should the allocation fail
    bytes_ = std::make_unique_for_overwrite<char[]>(size + 1);
    capacity_ = size + 1;
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
  const ReadAllResult got = readAll(fd, {bytes_.get(), size + 1});
  if (got.error != 0 || got.count != size) return std::nullopt;
  return std::string_view(bytes_.get(), size);
}

std::string readRest(int fd) {
  std::string content;
  char buf[65536];
  for (;;) {
    const ReadAllResult got = readAll(fd, buf);
    content.append(buf, got.count);
    if (got.count < sizeof buf) return content;
  }
}

std::string readFile(const std::string& filename) {
  const ReadHandle file(filename);
  return file.fd() < 0 ? std::string() : readRest(file.fd());
}

int readWhole(const std::string& path, std::string& text, struct stat& st) {
  const ReadHandle file = ReadHandle::regularFile(path);
  if (file.fd() < 0) return file.error();
  if (::fstat(file.fd(), &st) != 0) return errno;
  size_t at = 0, room = static_cast<size_t>(st.st_size) + 1;  // room for the read that finds the end
  for (;;) {
    text.resize(at + room);
    const ReadAllResult got = readAll(file.fd(), {text.data() + at, room});
    at += got.count;
    if (got.error != 0) return got.error;
    if (got.count < room) break;
    room = 1 << 16;  // the file grew meanwhile
  }
  text.resize(at);
  return 0;
}

void FileWriter::write(std::string_view bytes) {
  if (!failed_) failed_ = !writeAll(fd_, bytes);
}

namespace {

// Fills the file open on fd and closes it, whichever way fill ends.
bool fillAndClose(int fd, const std::function<void(FileWriter&)>& fill) {
  FileWriter file(fd);
  try {
    fill(file);
  } catch (...) {
    ::close(fd);
    throw;
  }
  const int writeError = errno;  // the failed write's, if one failed
  const bool closed = ::close(fd) == 0;
  if (file.failed()) errno = writeError;
  return !file.failed() && closed;
}

}  // namespace

bool createFileFrom(const std::string& filename, const std::function<void(FileWriter&)>& fill) {
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    removeFile(filename);
    fd = openPath(filename, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0664);
    if (fd < 0 && errno != EEXIST) return false;
  }
  return fd >= 0 && fillAndClose(fd, fill);
}

std::string WriteError::message() const { return operation + " " + path + ": " + reason.message(); }

std::optional<WriteError> appendFile(const std::string& filename, std::string_view text) {
  int fd = openPath(filename, O_WRONLY | O_APPEND | O_CREAT, 0664);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == EINVAL) return std::nullopt;
    return WriteError{"open", filename, {errno, std::generic_category()}};
  }
  std::optional<WriteError> failure;
  if (!writeAll(fd, text)) failure = WriteError{"write", filename, {errno, std::generic_category()}};
  ::close(fd);
  return failure;
}

bool pathExists(const std::string& path) {
  const char* cPath = systemPath(path);
  if (cPath == nullptr) return true;
  struct stat status;
  return ::stat(cPath, &status) == 0 || errno != ENOENT;
}

bool renameFile(const std::string& from, const std::string& to) {
  const char* cFrom = systemPath(from);
  const char* cTo = systemPath(to);
  return cFrom != nullptr && cTo != nullptr && std::rename(cFrom, cTo) == 0;
}

bool replaceFile(const std::string& path, const std::string& temp, std::string_view bytes) {
  if (createFileFrom(temp, [&](FileWriter& file) { file.write(bytes); }) && renameFile(temp, path)) return true;
  const int error = errno;
  removeFile(temp);
  errno = error;
  return false;
}

bool linkOrCopy(const std::string& target, const std::string& path, const std::string& temp) {
  const char* cTarget = systemPath(target);
  const char* cTemp = systemPath(temp);
  if (cTarget == nullptr || cTemp == nullptr) return false;
  removeFile(temp);  // left by a call cut short
  if (::linkat(AT_FDCWD, cTarget, AT_FDCWD, cTemp, AT_SYMLINK_FOLLOW) == 0) {
    if (renameFile(temp, path)) return true;
    const int error = errno;
    removeFile(temp);
    errno = error;
    return false;
  }
  if (errno != EXDEV && errno != EPERM && errno != EMLINK) return false;
  std::string bytes;
  struct stat status;
  if (const int error = readWhole(target, bytes, status); error != 0) {
    errno = error == NotRegularFile ? EINVAL : error;
    return false;
  }
  return replaceFile(path, temp, bytes);
}

void removeFile(const std::string& path) {
  if (const char* cPath = systemPath(path)) ::unlink(cPath);
}

}  // namespace pagewatch
