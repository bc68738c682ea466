// SPDX-License-Identifier: MIT
// Fuzz target: whatever a change log, a snapshot and a page's name hold, the
// page files, the index and the feed are well-formed markup that runs and
// loads nothing (every byte of page text escaped), and the same input
// gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "history/feed.h"
#include "history/index_file.h"
#include "history/page_file.h"
#include "history/page_reader.h"
#include "records/record_format.h"
#include "support/markup_check.h"
#include "workdir/paths.h"

namespace {

using namespace pagewatch::history;

void check(const std::string& doc, const char* what) {
  const std::string problem = testing_support::markupProblem(doc);
  if (problem.empty()) return;
  std::fprintf(stderr, "%s is not safe markup: %s\n", what, problem.c_str());
  std::abort();
}

// Every byte 1 of body stands for a separator line, stamped a minute after
// the one before.
std::string logOf(std::string_view body) {
  std::string log;
  int minute = 0;
  for (const char c : body) {
    if (c != '\x01') {
      log += c;
      continue;
    }
    const int m = minute++ % 60;
    log += pagewatch::records::separatorLine("2026 Mar 29 0" + std::to_string(1 + m / 30) + ":" +
                                             (m % 30 < 10 ? "0" : "") + std::to_string(m % 30) + ":00");
  }
  return log;
}

std::string site(const std::string& name, const std::string& log, const std::optional<std::string>& snapshot,
                 size_t perPart) {
  const PageReader reader(name, "./diff/x_diff", log, "", snapshot, 0);
  PageSummary page{
      PagePlan(name, reader.logPath(), pagewatch::workdir::companionLogPath(name), reader.changePlaces(), perPart),
      {},
      reader.lastRun(),
      {}};
  page.changes.resize(page.plan.changes());
  std::vector<FeedEntry> entries;
  std::string articles, all;
  reader.forEachNewestFirst([&](size_t j, const Change& change, std::string_view unified, bool withContext) {
    appendArticle(articles, page.plan, j, change, unified, withContext);
    page.changes[j] = change;
    entries.push_back({name, j, change, page.plan.linkOf(j),
                       entryContent(change, feedDiffOf(change, unified), "x.html", page.plan.logPathOf(j))});
  });
  const std::string part = partDocument(page.plan, 1, articles);
  check(part, "a page file");
  const std::string index = indexDocument({page}, 50);
  check(index, "the index");
  const std::string feed = feedDocument(name, "urn:uuid:0", "https://example.org/" + name, entries);
  check(feed, "the feed");
  return part + index + feed;
}

}  // namespace

// Byte 0: bit 0 a stored snapshot or none, bits 1-2 the changes per part;
// then the name, the snapshot and the log's body, each ended by a NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t a = std::min(input.find('\0'), input.size());
  const size_t b = std::min(input.find('\0', a + 1), input.size());
  const std::string name = input.substr(0, a);
  const std::string snapshot = a < input.size() ? input.substr(a + 1, b - a - 1) : "";
  const std::string log = logOf(b < input.size() ? std::string_view(input).substr(b + 1) : "");
  const std::optional<std::string> stored = data[0] & 1 ? std::optional(snapshot) : std::nullopt;
  const size_t perPart = 1 + ((data[0] >> 1) & 3);
  if (site(name, log, stored, perPart) != site(name, log, stored, perPart)) {
    std::fprintf(stderr, "the same input gave other bytes\n");
    std::abort();
  }
  return 0;
}
