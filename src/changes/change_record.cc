// SPDX-License-Identifier: MIT
#include "change_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "files.h"

namespace pagewatch::changes {
namespace {

constexpr size_t LeadingUnderscores = 33;
constexpr size_t TrailingUnderscores = 34;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether text starts with n digits whose value is at most max; consumes them.
bool takeNumber(std::string_view& text, size_t n, int max) {
  // The length test comes first, as begin() + n must stay within text. A value over max fails with
  // its digits already consumed, which is harmless because callers stop at the first false.
  if (text.size() < n || !std::all_of(text.begin(), text.begin() + n, isDigit)) return false;
  int value = 0;
  for (size_t i = 0; i < n; ++i) value = value * 10 + (text[i] - '0');
  text.remove_prefix(n);
  return value <= max;
}

bool takeText(std::string_view& text, std::string_view expected) {
  // substr() clamps to what is left, so a text shorter than expected compares unequal instead of
  // throwing.
  if (text.substr(0, expected.size()) != expected) return false;
  text.remove_prefix(expected.size());
  return true;
}

bool takeMonth(std::string_view& text) {
  static constexpr std::array<std::string_view, 12> months = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // any_of stops at the first match, so at most one month name is consumed.
  return std::any_of(months.begin(), months.end(), [&](std::string_view m) { return takeText(text, m); });
}

// The day of the month, 1 to 31, without a leading zero.
bool takeDay(std::string_view& text) {
  if (text.empty() || text[0] == '0') return false;
  // Both digits are taken when there are two, so "45" fails as 45 > 31 instead of passing as day 4
  // with a 5 left over.
  const size_t digits = text.size() > 1 && isDigit(text[1]) ? 2 : 1;
  return takeNumber(text, digits, 31);
}

// "2018 May 3 14:07:09"; 60 seconds allows for a leap second.
bool isTimestamp(std::string_view text) {
  // Each step consumes its part and && keeps them in order; the final empty() refuses anything
  // after the seconds.
  return takeNumber(text, 4, 9999) && takeText(text, " ") && takeMonth(text) && takeText(text, " ") &&
         takeDay(text) && takeText(text, " ") && takeNumber(text, 2, 23) && takeText(text, ":") &&
         takeNumber(text, 2, 59) && takeText(text, ":") && takeNumber(text, 2, 60) && text.empty();
}

// Reads exactly size bytes at offset into out; false with errno set on failure.
bool readAt(int fd, off_t offset, size_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    // pread may return fewer bytes than asked for, so the loop goes on from done. End of file is
    // no error: out is then trimmed to what was read.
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

bool isSeparatorLine(std::string_view line) {
  const std::string_view head = line.substr(0, LeadingUnderscores + 1);
  // At least 69 characters keep head (34) and tail (35) from overlapping, and the subtractions
  // below from wrapping. With the 19 characters of "2018 May 3 14:07:09" a separator has 88.
  if (line.size() < LeadingUnderscores + TrailingUnderscores + 2 ||
      head != std::string(LeadingUnderscores, '_') + " ")
    return false;
  const std::string_view tail = line.substr(line.size() - TrailingUnderscores - 1);
  if (tail != " " + std::string(TrailingUnderscores, '_')) return false;
  return isTimestamp(line.substr(head.size(), line.size() - head.size() - tail.size()));
}

std::optional<std::string_view> recordIn(std::string_view text, size_t back, bool wholeLog) {
  // Lines are tried from the last one backwards. Text after the final "\n" is never tried as a
  // separator but still belongs to the newest record.
  size_t recordEnd = text.size();
  size_t lineEnd = text.rfind('\n');
  while (lineEnd != std::string_view::npos) {
    // With lineEnd at 0, lineEnd - 1 would wrap round and rfind would search from the end again,
    // so the loop would not finish.
    const size_t previous = lineEnd == 0 ? std::string_view::npos : text.rfind('\n', lineEnd - 1);
    const size_t start = previous == std::string_view::npos ? 0 : previous + 1;
    const bool startsALine = previous != std::string_view::npos || wholeLog;
    if (startsALine && isSeparatorLine(text.substr(start, lineEnd - start))) {
      if (back == 0) return text.substr(start, recordEnd - start);
      --back;
      // A skipped record's start is the end of the one before it, so with back = 1 the result
      // stops where the newest record begins.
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
  // fstat succeeds on a directory too, so it is refused before its size is taken for a log's
  // length.
  if (S_ISDIR(st.st_mode)) return cannotRead(path, EISDIR);
  // tail holds the log from offset to its end.
  std::string tail, more;
  off_t offset = st.st_size;
  // A chunk of 0 would stay 0 when doubled, hence the minimum of 1. For a log of 200000 bytes and
  // a first chunk of 65536, the reads start at 134464, 3392 and 0. An empty log skips the loop and
  // ends in the message below.
  for (size_t chunk = std::max<size_t>(firstChunk, 1); offset > 0; chunk *= 2) {
    const off_t from = offset > static_cast<off_t>(chunk) ? offset - static_cast<off_t>(chunk) : 0;
    if (!readAt(log.fd(), from, static_cast<size_t>(offset - from), more)) return cannotRead(path, errno);
    tail.insert(0, more);
    offset = from;
    if (auto record = recordIn(tail, back, offset == 0)) return {std::string(*record), std::nullopt};
  }
  return {"", path + " holds no record of this run"};
}

}  // namespace pagewatch::changes
