// SPDX-License-Identifier: MIT
#include "records/record_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files.h"
#include "records/record_format.h"

namespace pagewatch::records {
namespace {

// Reads exactly size bytes at offset into out; false with errno set on failure.
bool readAt(int fd, off_t offset, size_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return true;
}

RecordRead cannotRead(const std::string& path, int error) {
  return {"", "cannot read " + path + ": " + std::strerror(error)};
}

}  // namespace

std::optional<std::string_view> recordIn(std::string_view text, size_t back, bool wholeLog) {
  size_t recordEnd = text.size();
  size_t lineEnd = text.rfind('\n');
  while (lineEnd != std::string_view::npos) {
    const size_t previous = lineEnd == 0 ? std::string_view::npos : text.rfind('\n', lineEnd - 1);
    const size_t start = previous == std::string_view::npos ? 0 : previous + 1;
    const bool startsALine = previous != std::string_view::npos || wholeLog;
    if (startsALine && isSeparatorLine(text.substr(start, lineEnd - start))) {
      if (back == 0) return text.substr(start, recordEnd - start);
      --back;
      recordEnd = start;
    }
    lineEnd = previous;
  }
  return std::nullopt;
}

RecordRead readRecord(const std::string& path, size_t back, size_t firstChunk) {
  ReadHandle log(path);
  struct stat st;
  if (log.fd() < 0 || ::fstat(log.fd(), &st) != 0) return cannotRead(path, errno);
  if (S_ISDIR(st.st_mode)) return cannotRead(path, EISDIR);
  // tail holds the log from offset to its end.
  std::string tail, more;
  off_t offset = st.st_size;
  for (size_t chunk = std::max<size_t>(firstChunk, 1); offset > 0; chunk *= 2) {
    const off_t from = offset > static_cast<off_t>(chunk) ? offset - static_cast<off_t>(chunk) : 0;
    if (!readAt(log.fd(), from, static_cast<size_t>(offset - from), more)) return cannotRead(path, errno);
    tail.insert(0, more);
    offset = from;
    if (auto record = recordIn(tail, back, offset == 0)) return {std::string(*record), std::nullopt};
  }
  return {"", path + " holds no record of this run"};
}

std::vector<std::string_view> recordsIn(std::string_view wholeLog) {
  std::vector<std::string_view> records;
  size_t recordStart = std::string_view::npos;
  for (size_t start = 0, end; (end = wholeLog.find('\n', start)) != std::string_view::npos; start = end + 1) {
    if (!isSeparatorLine(wholeLog.substr(start, end - start))) continue;
    if (recordStart != std::string_view::npos) records.push_back(wholeLog.substr(recordStart, start - recordStart));
    recordStart = start;
  }
  if (recordStart != std::string_view::npos) records.push_back(wholeLog.substr(recordStart));
  return records;
}

std::string_view stampOfRecord(std::string_view record) {
  return stampOfSeparator(record.substr(0, record.find('\n')));
}

std::string_view diffOfRecord(std::string_view record) {
  const size_t end = record.find('\n');
  return end == std::string_view::npos ? std::string_view() : record.substr(end + 1);
}

}  // namespace pagewatch::records
