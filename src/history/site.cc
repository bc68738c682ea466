// SPDX-License-Identifier: MIT
#include "history/site.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <set>
#include <vector>

#include "files.h"
#include "history/escape.h"
#include "history/feed.h"
#include "history/index_file.h"
#include "history/page_file.h"
#include "history/page_reader.h"
#include "history/site_writer.h"
#include "run_lock.h"
#include "watch_list.h"

namespace pagewatch::history {
namespace {

bool newerEntry(const FeedEntry& a, const FeedEntry& b) {
  return a.change.time > b.change.time;  // stable_sort keeps the watch list's and the log's order
}

class Build {
 public:
  explicit Build(const Options& options) : options_(options), writer_(options.outDir) {}

  void addPage(const std::string& name);
  void finish();
  BuildResult result() const { return {errors_, writer_.written()}; }

 private:
  void put(const std::string& name, const std::string& bytes) {
    if (const auto error = writer_.put(name, bytes)) errors_ += *error + "\n";
  }
  void keepNewestEntries();

  const Options& options_;
  SiteWriter writer_;
  std::string errors_;
  std::vector<PageSummary> pages_;
  std::vector<FeedEntry> entries_;
  std::set<std::string> logsInFeed_;  // a/x and b/x share one log: its changes go in once
};

void Build::addPage(const std::string& name) {
  const PageReader reader(name);
  if (reader.error()) errors_ += *reader.error() + "\n";
  PageSummary page{PagePlan(name, reader.logPath(), reader.changeOrdinals(), options_.recordsPerPage), {},
                   reader.lastRun(), reader.error()};
  const PagePlan& plan = page.plan;
  page.changes.resize(plan.changes());
  const bool inFeed = logsInFeed_.insert(reader.logPath()).second;
  size_t part = plan.parts(), feedLeft = inFeed ? options_.maxEntries : 0;
  std::string articles;
  reader.forEachNewestFirst([&](size_t j, const Change& change, std::string_view unified, bool withContext) {
    for (; plan.partOf(j) < part; --part, articles.clear()) put(plan.fileOf(part), partDocument(plan, part, articles));
    appendArticle(articles, plan, j, change, unified, withContext);
    page.changes[j] = change;
    if (feedLeft == 0 || change.kind == ChangeKind::BackSame) return;
    --feedLeft;
    const std::string href = escaped(siteLink(options_.baseUrl, plan.linkOf(j)));
    entries_.push_back({name, change, plan.linkOf(j), entryContent(change, unified, href, reader.logPath())});
  });
  for (; part >= 1; --part, articles.clear()) put(plan.fileOf(part), partDocument(plan, part, articles));
  pages_.push_back(std::move(page));
  keepNewestEntries();
}

void Build::keepNewestEntries() {
  std::stable_sort(entries_.begin(), entries_.end(), newerEntry);
  if (entries_.size() > options_.maxEntries) entries_.resize(options_.maxEntries);
}

std::string workingDirectory() {
  char path[PATH_MAX];
  return ::getcwd(path, sizeof path) != nullptr ? path : ".";
}

void Build::finish() {
  put("index.html", indexDocument(pages_, options_.maxEntries));
  const std::string cwd = workingDirectory();
  const std::string feedId = options_.baseUrl.empty() ? uuidUrn(cwd)
                                                      : siteLink(options_.baseUrl, "feed.atom");
  put("feed.atom", feedDocument("Changes of the pages watched in " + cwd, feedId, options_.baseUrl, entries_));
  if (const auto error = writer_.removeStale()) errors_ += *error + "\n";
}

}  // namespace

BuildResult buildSite(const Options& options) {
  // A run of pagewatch that is going on finishes its records first, and
  // two builds of one site take turns.
  const RunLock results("./results");
  Build build(options);
  const RunLock output(options.outDir);
  const ReadHandle list("./curlfile.txt");
  if (list.fd() < 0) return {"cannot read ./curlfile.txt: " + std::string(std::strerror(errno)) + "\n", 0};
  std::set<std::string> seen;
  for (const WatchEntry& entry : pairEntries(splitLines(readFile("./curlfile.txt"))))
    if (seen.insert(entry.name).second) build.addPage(entry.name);
  build.finish();
  return build.result();
}

}  // namespace pagewatch::history
