// SPDX-License-Identifier: MIT
#include "records/record_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include "records/record_format.h"
#include "workdir/files.h"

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

std::string cannotRead(const std::string& path, int error) { return "cannot read " + path + ": " + reasonOf(error); }

// The longest separator line, "\n" included: the stamp "9999 May 31 23:59:60".
constexpr size_t LongestSeparator = SeparatorLead + SeparatorTrail + 3 + 20;

// Where the separator lines of text start, in order. A line starts at 0
// only when startsALine is set; one whose "\n" is beyond text is no line
// yet. Candidates are found by their underscores, which no line of diff's
// output starts with, so the scan skips ahead over everything else.
std::vector<size_t> separatorsIn(std::string_view text, bool startsALine) {
  static const std::string lead = std::string(SeparatorLead, '_') + " ";
  static const std::boyer_moore_horspool_searcher searcher(lead.begin(), lead.end());
  std::vector<size_t> starts;
  for (auto at = std::search(text.begin(), text.end(), searcher); at != text.end();
       at = std::search(at + 1, text.end(), searcher)) {
    const auto start = static_cast<size_t>(at - text.begin());
    if (start == 0 ? !startsALine : text[start - 1] != '\n') continue;
    const size_t end = text.find('\n', start);
    if (end != std::string_view::npos && isSeparatorLine(text.substr(start, end - start))) starts.push_back(start);
  }
  return starts;
}

}  // namespace

std::optional<std::string_view> recordIn(std::string_view text, size_t back, bool wholeLog) {
  const std::vector<size_t> starts = separatorsIn(text, wholeLog);
  if (back >= starts.size()) return std::nullopt;
  const size_t i = starts.size() - 1 - back;
  const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
  return text.substr(starts[i], end - starts[i]);
}

// Reads the log's end in chunks, firstChunk bytes and then twice as much
// each time, each with the byte before it (is a line starting there?) and a
// separator's length after it (one that the chunk after cuts in two), and
// counts the separator lines that start in it, newest first. A record to
// visit is taken from the chunk when it ends there, else read alone.
std::optional<std::string> visitRecordsBack(const std::string& path, size_t back, size_t step, const RecordVisit& visit,
                                            size_t firstChunk) {
  const ReadHandle log = ReadHandle::regularFile(path);
  struct stat st;
  if (log.fd() < 0) return cannotRead(path, log.error());
  if (::fstat(log.fd(), &st) != 0) return cannotRead(path, errno);
  const auto size = static_cast<size_t>(st.st_size);
  size_t counted = size;  // separators from here on are counted
  size_t recordEnd = size;
  std::string chunkText, alone;
  for (size_t chunk = std::max<size_t>(firstChunk, 1); counted > 0; chunk *= 2) {
    const size_t from = counted > chunk ? counted - chunk : 0, readFrom = from > 0 ? from - 1 : 0;
    if (!readAt(log.fd(), static_cast<off_t>(readFrom), std::min(size, counted + LongestSeparator) - readFrom,
                chunkText))
      return cannotRead(path, errno);
    const std::vector<size_t> starts = separatorsIn(chunkText, readFrom == 0);
    for (auto s = starts.rbegin(); s != starts.rend(); ++s) {
      const size_t start = readFrom + *s;
      if (start < from || start >= counted) continue;
      const size_t end = std::exchange(recordEnd, start);
      if (back-- > 0) continue;
      back = step - 1;
      std::string_view record = std::string_view(chunkText).substr(*s, end - start);
      if (record.size() < end - start) {
        if (!readAt(log.fd(), static_cast<off_t>(start), end - start, alone)) return cannotRead(path, errno);
        record = alone;
      }
      if (!visit(record)) return std::nullopt;
    }
    counted = from;
  }
  return std::nullopt;
}

RecordRead readRecord(const std::string& path, size_t back, size_t firstChunk) {
  RecordRead read;
  bool found = false;
  read.error = visitRecordsBack(
      path, back, 1,
      [&](std::string_view record) {
        read.record = record;
        found = true;
        return false;
      },
      firstChunk);
  if (!read.error && !found) read.error = path + " holds no record of this run";
  return read;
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
