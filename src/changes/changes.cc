// SPDX-License-Identifier: MIT
#include "changes.h"

#include <charconv>
#include <map>
#include <vector>

#include "records/record_format.h"
#include "records/record_reader.h"

namespace pagewatch::changes {
namespace {

using records::changeLogPath;
using records::DiffScoreThreshold;
using records::readRecord;
using records::RecordRead;

constexpr std::string_view SnapshotDir = "./results/";

// The report's lines, each with its "\n" (a cut last line without), less
// the empty line that ends a whole report.
std::vector<std::string_view> reportLines(std::string_view report) {
  std::vector<std::string_view> lines;
  while (!report.empty()) {
    const size_t end = report.find('\n');
    const size_t length = end == std::string_view::npos ? report.size() : end + 1;
    lines.push_back(report.substr(0, length));
    report.remove_prefix(length);
  }
  if (!lines.empty() && lines.back() == "\n") lines.pop_back();
  return lines;
}

}  // namespace

std::optional<PageScore> parseReportLine(std::string_view line) {
  if (!line.starts_with(SnapshotDir) || !line.ends_with('\n')) return std::nullopt;
  line.remove_suffix(1);
  const size_t colon = line.rfind(": ");
  if (colon == std::string_view::npos || colon < SnapshotDir.size()) return std::nullopt;
  const std::string_view digits = line.substr(colon + 2);
  int64_t score = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), score);
  if (digits.empty() || digits[0] == '-' || error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return PageScore{std::string(line.substr(0, colon)), score};
}

ChangesOutput changesOf(std::string_view report) {
  const std::vector<std::string_view> lines = reportLines(report);
  std::vector<std::optional<PageScore>> pages;
  // Report lines still to come per change log: the records behind the one
  // of the line at hand.
  std::map<std::string, size_t> linesPerLog;
  for (std::string_view line : lines) {
    pages.push_back(parseReportLine(line));
    if (pages.back()) ++linesPerLog[changeLogPath(pages.back()->snapshotPath)];
  }
  ChangesOutput output{"", "", true};
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!pages[i]) {
      output.err += lines[i];
      output.complete = false;
      continue;
    }
    const std::string log = changeLogPath(pages[i]->snapshotPath);
    const size_t back = --linesPerLog[log];
    if (pages[i]->score >= DiffScoreThreshold) continue;
    output.out += lines[i];
    const RecordRead record = readRecord(log, back);
    output.out += record.record;
    if (record.error) {
      output.err += "pagewatch-changes: " + pages[i]->snapshotPath + ": " + *record.error + "\n";
      output.complete = false;
    }
  }
  return output;
}

}  // namespace pagewatch::changes
