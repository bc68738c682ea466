// SPDX-License-Identifier: MIT
#include "similarity/reader.h"

#include <unistd.h>

#include <cerrno>

namespace similarity {
namespace {

// Wraps the POSIX read and seek calls on one descriptor and returns failures as values. The error
// is built from errno right after the failed call, before another call can overwrite it.
std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

ReadResult DescriptorReader::read(std::span<unsigned char> buffer) {
  for (;;) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0) return {static_cast<std::size_t>(count), {}};
    // EINTR means a signal came before any byte was read, so the same read is repeated.
    if (errno != EINTR) return {0, lastError()};
  }
}

SeekResult DescriptorReader::seek(int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (position < 0) return {0, lastError()};
  return {static_cast<int64_t>(position), {}};
}

}  // namespace similarity
