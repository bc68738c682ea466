// SPDX-License-Identifier: MIT
#include "history/site.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>
#include <vector>

#include "history/build_state.h"
#include "history/escape.h"
#include "history/feed.h"
#include "history/hash.h"
#include "history/index_file.h"
#include "history/page_file.h"
#include "history/page_reader.h"
#include "history/site_writer.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "workdir/files.h"
#include "workdir/paths.h"
#include "workdir/run_lock.h"
#include "workdir/watch_list.h"

namespace pagewatch::history {
namespace {

// Pages rendered at once; each holds its log, its snapshot and a part.
constexpr size_t MaxThreads = 8;

// What a page's files are now, read to tell whether its state still holds.
struct CurrentFiles {
  uint64_t logSize = 0, logHash = 0, snapshotHash = 0;
  int64_t logTime = 0;
  std::string newestStamp;
  size_t records = 0;
  bool hasSnapshot = false, snapshotEmpty = true;
  std::time_t snapshotTime = 0;
  std::string added;  // the log's records since state was kept
  size_t addedChanges = 0;
};

// The files of page now, when its log has only grown by whole records
// since state was kept: every byte that the state was made from is still
// there (by its hash), and the log's time has moved on only if it grew.
// nullopt when it has not, or cannot be read. A snapshot unlike the
// state's is only taken with records of a diff.
std::optional<CurrentFiles> grownSince(const PageBuildState& state, const std::string& logPath,
                                       const std::string& snapshotPath, std::string& snapshot) {
  snapshot.clear();
  struct stat st {};
  const int snapshotError = readWhole(snapshotPath, snapshot, st);
  if (snapshotError == NotRegularFile) return std::nullopt;  // the page's render names it
  const bool hasSnapshot = snapshotError == 0;
  if (!hasSnapshot) snapshot.clear();
  const uint64_t snapshotHash = contentHash(snapshot);
  FileTail log;
  if (readTail(logPath, state.logSize, log) != 0 || log.size < state.logSize || log.headHash != state.logHash ||
      log.beforeTail != '\n')
    return std::nullopt;
  const int64_t logTime = nanosecondsOf(log.st.st_mtim);
  if (logTime < state.logTime || (log.size == state.logSize && logTime != state.logTime)) return std::nullopt;
  CurrentFiles now{.logSize = log.size,
                   .logHash = log.hash,
                   .snapshotHash = snapshotHash,
                   .logTime = logTime,
                   .newestStamp = state.newestStamp,
                   .records = state.records,
                   .hasSnapshot = hasSnapshot,
                   .snapshotEmpty = snapshot.empty(),
                   .snapshotTime = st.st_mtime,
                   .added = std::move(log.text)};
  size_t covered = 0;
  for (const std::string_view record : records::recordsIn(now.added)) {
    if (!records::diffOfRecord(record).empty()) ++now.addedChanges;
    covered += record.size();
    ++now.records;
    now.newestStamp = std::string(records::stampOfRecord(record));
  }
  if (covered != now.added.size()) return std::nullopt;
  if (now.addedChanges == 0 && (snapshotHash != state.snapshotHash || hasSnapshot != state.hasSnapshot))
    return std::nullopt;
  return now;
}

// One page's share of a build, made apart from the other pages' (in a
// thread of its own) and joined to them in the watch list's order.
struct PageOutcome {
  std::optional<PageSummary> page;
  PageBuildState state;
  std::vector<FeedEntry> entries;  // newest first, at most the feed's number
  std::string errors;
};

// The feed's newest entries of all pages so far, in an order that does not
// depend on the order pages are added in: by time, newest first, then in
// the watch list's order, then in each page's.
class NewestEntries {
 public:
  explicit NewestEntries(size_t limit) : limit_(limit) {}

  void add(size_t page, std::vector<FeedEntry> entries) {
    const std::lock_guard<std::mutex> hold(lock_);
    for (size_t k = 0; k < entries.size(); ++k) kept_.push_back({page, k, std::move(entries[k])});
    std::sort(kept_.begin(), kept_.end(), [](const Ranked& a, const Ranked& b) {
      if (a.entry.change.time != b.entry.change.time) return a.entry.change.time > b.entry.change.time;
      return std::pair(a.page, a.k) < std::pair(b.page, b.k);
    });
    if (kept_.size() > limit_) kept_.resize(limit_);
  }

  std::vector<FeedEntry> take() {
    std::vector<FeedEntry> entries;
    for (Ranked& r : kept_) entries.push_back(std::move(r.entry));
    return entries;
  }

 private:
  struct Ranked {
    size_t page, k;
    FeedEntry entry;
  };
  size_t limit_;
  std::mutex lock_;
  std::vector<Ranked> kept_;
};

// The changes of one part, newest first, with their unified diffs: what
// it takes to render the part apart from the walk over the page's log.
struct PartJob {
  struct Item {
    size_t j;
    Change change;
    std::string unified;
    bool withContext;
  };
  size_t part;
  std::vector<Item> changes;
  std::string errors;
  PartFile file;  // as it was written
};

// Where a page's changes stand in its log, oldest first.
std::vector<size_t> ordinalsOf(const std::vector<Change>& changes) {
  std::vector<size_t> ordinals;
  ordinals.reserve(changes.size());
  for (const Change& c : changes) ordinals.push_back(c.ordinal);
  return ordinals;
}

// A part's document without its articles, cut where they go.
std::pair<std::string, std::string> frameOf(const PagePlan& plan, size_t part) {
  constexpr std::string_view mainStart = "</header>\n<main>\n";
  std::string document = partDocument(plan, part, "");
  const size_t at = document.find(mainStart) + mainStart.size();
  return {document.substr(0, at), document.substr(at)};
}

// A part's file as a build wrote it, and where its articles are.
struct OlderPart {
  std::string file;
  size_t from = 0, to = 0;
  std::string_view articles() const { return std::string_view(file).substr(from, to - from); }
};

class Build {
 public:
  Build(const Options& options, std::optional<SavedState> previous)
      : options_(options), writer_(options.outDir), previous_(std::move(previous)), newest_(options.maxEntries) {}

  std::optional<std::string> claim(const std::optional<std::string>& mark,
                                   const std::optional<std::string>& buildsFile) {
    return writer_.claim(mark, buildsFile);
  }
  void addPages(const std::vector<std::string>& names);
  void finish(const std::string& stateKey, const std::string& statePath);
  BuildResult result() const { return {errors_, writer_.written()}; }

 private:
  void put(const std::string& name, const std::string& bytes, std::string& errors, bool compare = true) {
    if (const auto error = writer_.put(name, bytes, compare)) errors += *error + "\n";
  }
  PartFile putPart(const std::string& name, const std::string& document, std::string& errors, bool compare = true);
  std::optional<PartFile> partFileOf(const std::string& name, uint64_t hash) const;
  bool fromState(PageBuildState& state, bool inFeed, PageOutcome& outcome);
  bool reuse(PageBuildState& state, const std::string& logPath, CurrentFiles& now, bool inFeed, PageOutcome& outcome);
  bool extend(PageBuildState& state, const std::string& logPath, CurrentFiles& now, std::string snapshot, bool inFeed,
              PageOutcome& outcome);
  static void keptAs(PageBuildState& state, CurrentFiles& now);
  std::optional<OlderPart> olderPart(const PagePlan& before, const PagePlan& plan, size_t part, uint64_t hash) const;
  template <typename Job>
  void onFreeCores(size_t parts, const Job& job);
  void feedEntriesOf(const PagePlan& plan, const PageBuildState& state, const std::vector<PartJob::Item>& added,
                     std::vector<FeedEntry>& entries) const;
  void render(const std::string& name, bool inFeed, PageOutcome& outcome);
  void renderPart(const PagePlan& plan, PartJob& job);

  const Options& options_;
  SiteWriter writer_;
  std::optional<SavedState> previous_;  // views of the state file's text
  std::string errors_;
  std::vector<PageSummary> pages_;
  std::vector<PageBuildState> states_;  // one for each of pages_, its changes kept there
  NewestEntries newest_;
  std::counting_semaphore<> threadsFree_{0};  // cores that no page thread takes, or left
  std::vector<FeedEntry> entries_;
};

// Pages are taken from their state or read and rendered on several
// threads. Every file a page writes is its own, and what the pages share
// is joined in their order.
void Build::addPages(const std::vector<std::string>& names) {
  // a/x and b/x share one log: its changes go in the feed once.
  std::vector<bool> inFeed;
  inFeed.reserve(names.size());
  std::set<std::string> logsInFeed;
  for (const std::string& name : names)
    inFeed.push_back(logsInFeed.insert(workdir::changeLogPath(workdir::snapshotPath(name))).second);
  std::vector<PageOutcome> outcomes(names.size());
  std::atomic<size_t> next = 0;
  const auto work = [&] {
    for (size_t at; (at = next++) < names.size();) {
      // The state of a build is used only for the same list of names.
      std::optional<PageBuildState> state;
      if (previous_) state = parsePage(previous_->pages[at]);
      if (!state || !fromState(*state, inFeed[at], outcomes[at])) render(names[at], inFeed[at], outcomes[at]);
      newest_.add(at, std::move(outcomes[at].entries));
    }
  };
  std::vector<std::jthread> threads(
      std::min<size_t>({std::max(1U, std::thread::hardware_concurrency()), MaxThreads, names.size()}));
  if (std::thread::hardware_concurrency() > threads.size())
    threadsFree_.release(static_cast<std::ptrdiff_t>(std::thread::hardware_concurrency() - threads.size()));
  for (std::jthread& thread : threads) thread = std::jthread([&] { work(), threadsFree_.release(); });
  for (std::jthread& thread : threads) thread.join();
  for (PageOutcome& outcome : outcomes) {
    errors_ += outcome.errors;
    pages_.push_back(std::move(*outcome.page));
    states_.push_back(std::move(outcome.state));
  }
  entries_ = newest_.take();
}

// Takes a page's summary, files and feed entries from its state, when its
// log has only grown by records without a diff and its snapshot is the same.
bool Build::reuse(PageBuildState& state, const std::string& logPath, CurrentFiles& now, bool inFeed,
                  PageOutcome& outcome) {
  PagePlan plan(state.name, logPath, ordinalsOf(state.changes), options_.recordsPerPage);
  if (state.parts.size() != plan.parts()) return false;
  for (size_t part = 1; part <= plan.parts(); ++part)
    if (partFileOf(plan.fileOf(part), state.parts[part - 1].hash) != state.parts[part - 1]) return false;
  for (size_t part = 1; part <= plan.parts(); ++part) writer_.keep(plan.fileOf(part));
  if (inFeed)
    for (const auto& [j, content] : state.entries)
      outcome.entries.push_back({state.name, j, state.changes[j], plan.linkOf(j), content});
  const LastRun lastRun = lastRunOf(now.newestStamp, now.hasSnapshot, now.snapshotTime, now.snapshotEmpty);
  outcome.page.emplace(PageSummary{std::move(plan), std::move(state.changes), lastRun, {}});
  keptAs(state, now);
  outcome.state = std::move(state);
  return true;
}

void Build::keptAs(PageBuildState& state, CurrentFiles& now) {
  state.logSize = now.logSize;
  state.logTime = now.logTime;
  state.logHash = now.logHash;
  state.newestStamp = std::move(now.newestStamp);
  state.records = now.records;
  state.hasSnapshot = now.hasSnapshot;
  state.snapshotHash = now.snapshotHash;
}

// A page from its state: as it was, or with the changes its log has gained.
bool Build::fromState(PageBuildState& state, bool inFeed, PageOutcome& outcome) {
  const std::string snapshotPath = workdir::snapshotPath(state.name), logPath = workdir::changeLogPath(snapshotPath);
  std::string snapshot;
  std::optional<CurrentFiles> now = grownSince(state, logPath, snapshotPath, snapshot);
  if (!now) return false;
  if (now->addedChanges == 0) return reuse(state, logPath, *now, inFeed, outcome);
  return extend(state, logPath, *now, std::move(snapshot), inFeed, outcome);
}

// A page whose log has gained changes: only they are walked, when they
// rebuild the snapshot that the state was kept from, so that every older
// change shows as it did. The older articles are taken from the parts
// written then, and every part is written again around them, as its header
// counts the changes.
bool Build::extend(PageBuildState& state, const std::string& logPath, CurrentFiles& now, std::string snapshot,
                   bool inFeed, PageOutcome& outcome) {
  const size_t before = state.changes.size();
  std::vector<size_t> ordinals = ordinalsOf(state.changes);
  const PagePlan older(state.name, logPath, ordinals, options_.recordsPerPage);
  if (state.parts.size() != older.parts()) return false;
  const PageReader reader(state.name, logPath, std::move(now.added),
                          now.hasSnapshot ? std::optional(std::move(snapshot)) : std::nullopt, now.snapshotTime);
  std::vector<PartJob::Item> added;  // newest first
  const auto visit = [&](size_t j, const Change& change, std::string_view unified, bool withContext) {
    added.push_back({j, change, std::string(unified), withContext});
  };
  if (!state.hasSnapshot || !reader.forEachNewestFirstAbove(visit, before, state.records, state.snapshotHash))
    return false;
  for (const size_t ordinal : reader.changeOrdinals()) ordinals.push_back(state.records + ordinal);
  PagePlan plan(state.name, logPath, std::move(ordinals), options_.recordsPerPage);
  std::vector<std::string> articles(plan.parts() + 1), errors(plan.parts() + 1);
  std::vector<PartFile> parts(plan.parts());
  state.changes.resize(plan.changes());
  for (const auto& [j, change, unified, withContext] : added) {
    appendArticle(articles[plan.partOf(j)], plan, j, change, unified, withContext);
    state.changes[j] = change;
  }
  // A part that is not as that build wrote it leaves the page to a render
  // of its own, which writes every part again.
  std::atomic<bool> fits = true;
  onFreeCores(plan.parts(), [&](size_t part) {
    std::optional<OlderPart> kept;
    if (part <= older.parts() && !(kept = olderPart(older, plan, part, state.parts[part - 1].hash))) fits = false;
    if (!fits) return;
    const auto [head, tail] = frameOf(plan, part);
    std::string document;
    const std::string_view keptArticles = kept ? kept->articles() : "";
    document.reserve(head.size() + articles[part].size() + keptArticles.size() + tail.size());
    document.append(head).append(articles[part]).append(keptArticles).append(tail);
    // Its header counts the changes: it is never as it was.
    parts[part - 1] = putPart(plan.fileOf(part), document, errors[part], false);
  });
  if (!fits) return false;
  for (const std::string& error : errors) outcome.errors += error;
  if (inFeed) feedEntriesOf(plan, state, added, outcome.entries);
  const LastRun lastRun = lastRunOf(now.newestStamp, now.hasSnapshot, now.snapshotTime, now.snapshotEmpty);
  outcome.page.emplace(PageSummary{std::move(plan), state.changes, lastRun, {}});
  keptAs(state, now);
  state.changesAsRead = {};
  state.parts = std::move(parts);
  outcome.state = std::move(state);
  return true;
}

// A part as an earlier build wrote it from the plan before (its bytes of
// that hash), with the steps of the change that was the newest then as
// plan has them; nullopt when the file is not what that build wrote.
std::optional<OlderPart> Build::olderPart(const PagePlan& before, const PagePlan& plan, size_t part,
                                          uint64_t hash) const {
  OlderPart older;
  struct stat st {};
  if (readWhole(writer_.dir() + "/" + before.fileOf(part), older.file, st) != 0 || contentHash(older.file) != hash)
    return std::nullopt;
  const auto [head, tail] = frameOf(before, part);
  if (older.file.size() < head.size() + tail.size() || !older.file.starts_with(head) || !older.file.ends_with(tail))
    return std::nullopt;
  older.from = head.size();
  older.to = older.file.size() - tail.size();
  if (before.changes() == 0 || part != before.parts()) return older;
  // Page text is escaped: the first "</h2>" ends the newest article's heading.
  const size_t newest = before.changes() - 1;
  const std::string was = stepsOf(before, newest), now = stepsOf(plan, newest);
  const size_t steps = older.file.find("</h2>\n", older.from) + 6;
  if (!older.articles().starts_with("<article id=\"" + before.anchorOf(newest) + "\">\n") || steps < 6 ||
      steps + was.size() > older.to || older.file.compare(steps, was.size(), was) != 0)
    return std::nullopt;
  older.file.replace(steps, was.size(), now);
  older.to = older.to - was.size() + now.size();
  return older;
}

// The page's entries of the feed, as a render of the whole page gives
// those that can still be among the newest: its newest changes but
// returns as before, those of the older ones from the feed kept.
void Build::feedEntriesOf(const PagePlan& plan, const PageBuildState& state, const std::vector<PartJob::Item>& added,
                          std::vector<FeedEntry>& entries) const {
  std::vector<bool> shown(plan.changes());
  size_t left = options_.maxEntries;
  for (size_t j = plan.changes(); j-- > 0 && left > 0;)
    if (state.changes[j].kind != ChangeKind::BackSame) shown[j] = true, --left;
  for (const auto& [j, change, unified, withContext] : added) {
    if (!shown[j]) continue;
    const std::string href = escaped(siteLink(options_.baseUrl, plan.linkOf(j)));
    entries.push_back({state.name, j, change, plan.linkOf(j), entryContent(change, unified, href, plan.logPath())});
  }
  for (const auto& [j, content] : state.entries)
    if (shown[j]) entries.push_back({state.name, j, state.changes[j], plan.linkOf(j), content});
}

// Runs job(part) for every part from 1 to parts, on the cores that are
// free and on this one.
template <typename Job>
void Build::onFreeCores(size_t parts, const Job& job) {
  std::vector<std::jthread> helpers;
  for (size_t part = 1; part <= parts; ++part) {
    if (part < parts && threadsFree_.try_acquire())
      helpers.emplace_back([this, &job, part] { job(part), threadsFree_.release(); });
    else job(part);
  }
}

void Build::renderPart(const PagePlan& plan, PartJob& job) {
  std::string articles;
  for (const auto& [j, change, unified, withContext] : job.changes)
    appendArticle(articles, plan, j, change, unified, withContext);
  job.file = putPart(plan.fileOf(job.part), partDocument(plan, job.part, articles), job.errors);
}

PartFile Build::putPart(const std::string& name, const std::string& document, std::string& errors, bool compare) {
  put(name, document, errors, compare);
  const uint64_t hash = contentHash(document);
  return partFileOf(name, hash).value_or(PartFile{.hash = hash});
}

// The part's file at dir/name as it is now, taken to hold bytes of hash.
std::optional<PartFile> Build::partFileOf(const std::string& name, uint64_t hash) const {
  struct stat st {};
  if (::stat((writer_.dir() + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return PartFile{.hash = hash,
                  .inode = st.st_ino,
                  .size = static_cast<uint64_t>(st.st_size),
                  .changed = nanosecondsOf(st.st_ctim)};
}

// The walk goes on while a part that it has left is rendered on a thread
// of its own, when a core is free: one that no page thread takes, or
// whose page thread has ended (a rebuild renders one page or a few).
void Build::render(const std::string& name, bool inFeed, PageOutcome& outcome) {
  const PageReader reader(name);
  if (reader.error()) outcome.errors += *reader.error() + "\n";
  if (reader.snapshotError()) outcome.errors += *reader.snapshotError() + "\n";
  outcome.page.emplace(PageSummary{PagePlan(name, reader.logPath(), reader.changeOrdinals(), options_.recordsPerPage),
                                   {},
                                   reader.lastRun(),
                                   reader.error()});
  PageSummary& page = *outcome.page;
  const PagePlan& plan = page.plan;
  page.changes.resize(plan.changes());
  size_t feedLeft = inFeed ? options_.maxEntries : 0;
  std::deque<PartJob> jobs(1, PartJob{plan.parts(), {}, {}, {}});  // where each stays while a helper renders it
  std::vector<std::jthread> helpers;
  const auto dispatch = [&] {
    PartJob& job = jobs.back();
    if (threadsFree_.try_acquire())
      helpers.emplace_back([this, &plan, &job] { renderPart(plan, job), threadsFree_.release(); });
    else renderPart(plan, job);
  };
  reader.forEachNewestFirst([&](size_t j, const Change& change, std::string_view unified, bool withContext) {
    for (; plan.partOf(j) < jobs.back().part;) dispatch(), jobs.push_back({jobs.back().part - 1, {}, {}, {}});
    jobs.back().changes.push_back({j, change, std::string(unified), withContext});
    page.changes[j] = change;
    if (feedLeft == 0 || change.kind == ChangeKind::BackSame) return;
    --feedLeft;
    const std::string href = escaped(siteLink(options_.baseUrl, plan.linkOf(j)));
    outcome.entries.push_back({name, j, change, plan.linkOf(j), entryContent(change, unified, href, reader.logPath())});
  });
  for (; jobs.back().part > 1;) dispatch(), jobs.push_back({jobs.back().part - 1, {}, {}, {}});
  dispatch();
  for (std::jthread& helper : helpers) helper.join();
  outcome.state = {.name = name,
                   .logSize = reader.logSize(),
                   .logTime = reader.logTime(),
                   .logHash = reader.logHash(),
                   .hasSnapshot = reader.hasSnapshot(),
                   .snapshotHash = reader.snapshotHash(),
                   .newestStamp = std::string(reader.newestStamp()),
                   .records = reader.records(),
                   .changes = {},
                   .changesAsRead = {},
                   .parts = std::vector<PartFile>(plan.parts()),
                   .entries = {}};
  for (const PartJob& job : jobs) {
    outcome.errors += job.errors;
    outcome.state.parts[job.part - 1] = job.file;
  }
}

// Written afresh beside its place and renamed there, so that a build cut
// short leaves the last state whole.
std::optional<std::string> saveState(const std::string& path, const std::string& bytes) {
  ::mkdir(std::string(workdir::StateDir).c_str(), 0755);  // a failure shows at the write
  const std::string temp = path + ".tmp";
  if (createFileFrom(temp, [&](FileWriter& file) { file.write(bytes); }) && renameFile(temp, path)) return std::nullopt;
  const int error = errno;
  removeFile(temp);
  return "cannot write " + path + ": " + reasonOf(error);
}

void Build::finish(const std::string& stateKey, const std::string& statePath) {
  put("index.html", indexDocument(pages_, options_.maxEntries), errors_);
  std::vector<std::string_view> names;
  for (const PageSummary& page : pages_) names.push_back(page.plan.name());
  for (FeedEntry& entry : entries_)
    for (const PageSummary& page : pages_)
      if (page.plan.name() == entry.page) entry.updated = entryUpdated(page.changes, entry.j);
  // Without an address, the feed is told by the pages it shows.
  std::string key = "feed";
  for (const std::string_view name : names) key.append(1, '\0').append(name);
  const std::string feedId = options_.baseUrl.empty() ? uuidUrn(key) : siteLink(options_.baseUrl, "feed.atom");
  put("feed.atom", feedDocument(feedTitle(names), feedId, options_.baseUrl, entries_), errors_);
  // After a failure the files may not be what the state says: the next
  // build starts afresh.
  BuildState state{stateKey, {}};
  if (errors_.empty()) {
    for (size_t p = 0; p < pages_.size(); ++p) {
      states_[p].changes = std::move(pages_[p].changes);
      states_[p].entries.clear();
    }
    for (const FeedEntry& entry : entries_)
      for (size_t p = 0; p < pages_.size(); ++p)
        if (pages_[p].plan.name() == entry.page) states_[p].entries.emplace_back(entry.j, entry.content);
    state.pages = std::move(states_);
  }
  if (const auto error = saveState(statePath, serialize(state))) errors_ += *error + "\n";
  if (const auto error = writer_.finish()) errors_ += *error + "\n";
}

// The options and the time zone (which the times of its changes are in)
// that the state of a build holds for.
std::string stateKey(const Options& options) {
  const char* zone = std::getenv("TZ");
  struct stat st {};
  ::stat("/etc/localtime", &st);
  return std::to_string(options.recordsPerPage) + " " + std::to_string(options.maxEntries) + " " + options.baseUrl +
         "\n" + (zone ? zone : "") + "\n" + std::to_string(st.st_ino) + " " + std::to_string(st.st_mtime);
}

}  // namespace

BuildResult buildSite(const Options& options) {
  // A run of pagewatch that is going on finishes its records first, and
  // two builds of one site take turns.
  const RunLock results{std::string(workdir::SnapshotDir)};
  std::string list;
  struct stat st {};
  if (const int error = readWhole(std::string(workdir::WatchListPath), list, st); error != 0)
    return {"cannot read " + std::string(workdir::WatchListPath) + ": " + reasonOf(error) + "\n", 0};
  ::mkdir(options.outDir.c_str(), 0775);  // to be locked; a failure shows when it is claimed
  const RunLock output(options.outDir);
  std::string saved, mark;
  const std::string statePath = statePathOf(options.outDir);
  std::optional<SavedState> previous;
  if (readWhole(statePath, saved, st) == 0) previous = indexState(saved);
  const bool hasMark = readWhole(options.outDir + "/" + std::string(MarkName), mark, st) == 0;
  // A directory that an earlier version built holds its state, and no mark.
  std::optional<std::string> earlierState;
  if (std::string earlier; !hasMark &&
                           readWhole(options.outDir + "/" + std::string(EarlierStateName), earlier, st) == 0 &&
                           isBuildState(earlier))
    earlierState = EarlierStateName;
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const WatchEntry& entry : pairEntries(splitLines(list)))
    if (seen.insert(entry.name).second) names.push_back(entry.name);
  // A page gone from the list could leave room in the feed for changes
  // that no state holds: another list, another build from scratch.
  const std::string key = stateKey(options);
  const auto sameList = [&](const SavedState& state) {
    return state.key == key && std::equal(names.begin(), names.end(), state.pages.begin(), state.pages.end(),
                                          [](const std::string& n, const SavedPage& p) { return n == p.name; });
  };
  if (previous && !sameList(*previous)) previous.reset();
  Build build(options, std::move(previous));
  if (const auto refused = build.claim(hasMark ? std::optional(mark) : std::nullopt, earlierState))
    return {*refused + "\n", 0};
  build.addPages(names);
  build.finish(key, statePath);
  return build.result();
}

}  // namespace pagewatch::history
