// SPDX-License-Identifier: MIT
// Fuzz target: the records found in a change log match a plain regular
// expression search line by line, and the end of a log read alone never
// finds a record other than the whole log's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "records/record_reader.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "change-record property failed: %s\n", what);
  std::abort();
}

// Where the separator lines of log begin, found line by line.
std::vector<size_t> plainSeparators(const std::string& log) {
  static const std::regex separator(
      "_{33} [0-9]{4} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([1-9]|[12][0-9]|3[01]) "
      "([01][0-9]|2[0-3]):[0-5][0-9]:([0-5][0-9]|60) _{34}");
  std::vector<size_t> starts;
  for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
    if (std::regex_match(log.begin() + start, log.begin() + end, separator)) starts.push_back(start);
  return starts;
}

std::optional<std::string> plainRecord(const std::string& log, size_t back) {
  const std::vector<size_t> starts = plainSeparators(log);
  if (back >= starts.size()) return std::nullopt;
  const size_t i = starts.size() - 1 - back;
  const size_t end = i + 1 < starts.size() ? starts[i + 1] : log.size();
  return log.substr(starts[i], end - starts[i]);
}

}  // namespace

// The first byte chooses where the log's end is cut off for the tail read;
// every byte 1 after it stands for a separator line without its "\n".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string separator = std::string(33, '_') + " 2018 May 3 14:07:09 " + std::string(34, '_');
  std::string log;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 1) log += separator;
    else log += static_cast<char>(data[i]);
  }
  const size_t cut = log.empty() ? 0 : data[0] % (log.size() + 1);
  for (size_t back = 0; back < 3; ++back) {
    const std::optional<std::string> expected = plainRecord(log, back);
    const auto found = pagewatch::records::recordIn(log, back, true);
    check(found.has_value() == expected.has_value(), "a record found in one search only");
    check(!found || std::string(*found) == *expected, "the records differ");
    const auto tailFound = pagewatch::records::recordIn(std::string_view(log).substr(cut), back, false);
    check(!tailFound || (expected && std::string(*tailFound) == *expected), "the tail gave another record");
  }
  return 0;
}
