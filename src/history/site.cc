// SPDX-License-Identifier: MIT
#include "history/site.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>
#include <variant>
#include <vector>

#include "catchup/catch_up.h"
#include "history/build_state.h"
#include "history/escape.h"
#include "history/feed.h"
#include "history/index_file.h"
#include "history/page_file.h"
#include "history/page_reader.h"
#include "history/site_writer.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "rules/rule_file.h"
#include "workdir/files.h"
#include "workdir/hash.h"
#include "workdir/paths.h"
#include "workdir/run_lock.h"
#include "workdir/watch_list.h"

namespace pagewatch::history {
namespace {

// Pages read and rendered at once; each holds its log, its snapshot and a
// part.
constexpr size_t MaxThreads = 8;

// Where a page's files are: its name in its working directory's watch
// list, that directory as spelt from the current one and as the site names
// it (its base name), each "" for the current one.
struct PageSource {
  std::string name, dir, shownDir;

  std::string path(std::string_view inWorkdir) const { return workdir::inWorkdir(dir, inWorkdir); }
  std::string snapshotPath() const { return path(workdir::snapshotPath(name)); }
  std::string logPath() const { return path(workdir::changeLogPath(workdir::snapshotPath(name))); }
  std::string companionLogPath() const { return path(workdir::companionLogPath(name)); }
};

// A page's model, parsed from its files or taken from the state, and what
// else the index says of it.
struct PageOutcome {
  PageBuildState state;
  LastRun lastRun = LastRun::None;
  std::optional<std::string> error;  // its log could not be read
  std::string errors;                // one line each, for standard error
};

// The page's last run, when its stored snapshot is the one state was made
// from; nullopt when it is not, or cannot be read.
std::optional<LastRun> snapshotAsKept(const PageBuildState& state, const PageSource& source) {
  std::string snapshot;
  struct stat st {};
  const int error = readWhole(source.snapshotPath(), snapshot, st);
  if (error == NotRegularFile) return std::nullopt;  // the page's read names it
  const bool hasSnapshot = error == 0;
  if (!hasSnapshot) snapshot.clear();
  if (hasSnapshot != state.hasSnapshot || workdir::contentHash(snapshot) != state.snapshotHash) return std::nullopt;
  return lastRunOf(state.newestStamp, hasSnapshot, st.st_mtime, snapshot.empty());
}

// Whether the page's log has only grown by whole records without a diff
// since state was made from it: every byte it was made from still there
// (by its hash), the log's time moved on only if it grew. If so, state is
// brought up to what the log is now.
bool grownByRecordsOnly(PageBuildState& state, const PageSource& source) {
  FileTail log;
  if (readTail(source.logPath(), state.logSize, log) != 0 || log.size < state.logSize ||
      log.headHash != state.logHash || log.beforeTail != '\n')
    return false;
  const int64_t logTime = nanosecondsOf(log.st.st_mtim);
  if (logTime < state.logTime || (log.size == state.logSize && logTime != state.logTime)) return false;
  size_t covered = 0;
  for (const std::string_view record : records::recordsIn(log.text)) {
    if (!records::diffOfRecord(record).empty()) return false;
    covered += record.size();
    ++state.records;
    state.newestStamp = std::string(records::stampOfRecord(record));
  }
  state.logSize = log.size;
  state.logTime = logTime;
  state.logHash = log.hash;
  return covered == log.text.size();
}

// Whether the page's companions' log holds the bytes state was made from,
// and no more (the log's time the same); a missing one is an empty one.
bool companionLogAsKept(const PageBuildState& state, const PageSource& source) {
  FileTail log;
  const int error = readTail(source.companionLogPath(), state.companionLogSize, log);
  if (error == ENOENT) return state.companionLogSize == 0 && state.companionLogTime == 0;
  return error == 0 && log.size == state.companionLogSize && log.headHash == state.companionLogHash &&
         nanosecondsOf(log.st.st_mtim) == state.companionLogTime;
}

// Where a page's changes stand in their logs, oldest first.
std::vector<RecordPlace> placesOf(const std::vector<Change>& changes) {
  std::vector<RecordPlace> places;
  places.reserve(changes.size());
  for (const Change& c : changes) places.push_back({c.ordinal, c.companion});
  return places;
}

// What the feed shows of change j of a page, when its model holds it.
const FeedDiff* feedDiffOf(const PageBuildState& state, size_t j) {
  for (const auto& [k, diff] : state.feedDiffs)
    if (k == j) return &diff;
  return nullptr;
}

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

class Build {
 public:
  Build(const Options& options, std::vector<std::string> names, std::vector<PageSource> sources,
        std::vector<rules::PageRules> rules, std::optional<SavedState> previous);

  std::optional<std::string> claim(const std::optional<std::string>& mark,
                                   const std::optional<std::string>& buildsFile) {
    return writer_.claim(mark, buildsFile);
  }
  void addPages();
  void finish(const std::string& stateKey, const std::string& statePath, std::string_view savedState);
  BuildResult result() const { return {errors_, writer_.written()}; }

 private:
  void put(const std::string& name, const std::string& bytes) {
    if (const auto error = writer_.put(name, bytes)) errors_ += *error + "\n";
  }
  // Its logs named as in the working directory, which the site names
  // when it has several.
  PagePlan planOf(size_t at, std::vector<RecordPlace> places) const {
    const PageSource& source = sources_[at];
    const auto shown = [&](std::string_view path) { return workdir::inWorkdir(source.shownDir, path); };
    return {names_[at], shown(workdir::changeLogPath(workdir::snapshotPath(source.name))),
            shown(workdir::companionLogPath(source.name)), std::move(places), options_.recordsPerPage};
  }
  // Noise under the rules is never in the feed.
  bool inFeed(size_t at, const Change& change) const {
    return change.ruling != Ruling::Noise && (inFeed_[at] || change.companion);
  }
  std::optional<PageOutcome> fromState(size_t at);
  bool partsHold(const PagePlan& plan, const std::vector<PartFile>& parts) const;
  std::optional<PartFile> partFileOf(const std::string& name) const;
  PageOutcome read(size_t at);
  void renderPart(const PagePlan& plan, PartJob& job);
  std::vector<FeedEntry> feedEntries();
  std::vector<PageSummary> summaries();

  const Options& options_;
  SiteWriter writer_;
  std::vector<std::string> names_;  // in the site
  std::vector<PageSource> sources_;
  std::vector<bool> inFeed_;             // false for a page whose log an earlier one shares: its companions' log alone
  std::vector<rules::PageRules> rules_;  // of each page
  std::optional<SavedState> previous_;   // views of the state file's text
  std::vector<PageOutcome> pages_;
  std::string errors_;
  std::counting_semaphore<> threadsFree_{0};  // cores that no page thread takes, or left
};

Build::Build(const Options& options, std::vector<std::string> names, std::vector<PageSource> sources,
             std::vector<rules::PageRules> rules, std::optional<SavedState> previous)
    : options_(options),
      writer_(options.outDir),
      names_(std::move(names)),
      sources_(std::move(sources)),
      rules_(std::move(rules)),
      previous_(std::move(previous)) {
  // a/x and b/x share one log: its changes go in the feed once.
  std::set<std::string> logsInFeed;
  for (const PageSource& source : sources_) inFeed_.push_back(logsInFeed.insert(source.logPath()).second);
}

// Each page is taken from its state or read, on a thread of its own, and
// writes only its own files; the files that pages share are rendered from
// their models after.
void Build::addPages() {
  pages_.resize(names_.size());
  std::atomic<size_t> next = 0;
  const auto work = [&] {
    for (size_t at; (at = next++) < names_.size();) {
      std::optional<PageOutcome> kept = fromState(at);
      pages_[at] = kept ? std::move(*kept) : read(at);
    }
  };
  const size_t cores = std::max(1U, std::thread::hardware_concurrency());
  std::vector<std::jthread> threads(std::min<size_t>({cores, MaxThreads, names_.size()}));
  threadsFree_.release(static_cast<std::ptrdiff_t>(cores - threads.size()));
  for (std::jthread& thread : threads) thread = std::jthread([&] { work(), threadsFree_.release(); });
}

// A page's model from the state (which is only used for the same list of
// names), when its files are what it was made from and wrote.
std::optional<PageOutcome> Build::fromState(size_t at) {
  std::optional<PageBuildState> state;
  if (previous_) state = parsePage(previous_->pages[at]);
  if (!state || state->rulesHash != rulesHashOf(rules_[at]) || !grownByRecordsOnly(*state, sources_[at]) ||
      !companionLogAsKept(*state, sources_[at]))
    return std::nullopt;
  const std::optional<LastRun> lastRun = snapshotAsKept(*state, sources_[at]);
  const PagePlan plan = planOf(at, placesOf(state->changes));
  if (!lastRun || !partsHold(plan, state->parts)) return std::nullopt;
  for (size_t part = 1; part <= plan.parts(); ++part) writer_.keep(plan.fileOf(part));
  return PageOutcome{std::move(*state), *lastRun, std::nullopt, ""};
}

// Whether the page's part files are those a build wrote: a write, a rename
// or a touch sets the change time to now.
bool Build::partsHold(const PagePlan& plan, const std::vector<PartFile>& parts) const {
  if (parts.size() != plan.parts()) return false;
  for (size_t part = 1; part <= plan.parts(); ++part)
    if (partFileOf(plan.fileOf(part)) != parts[part - 1]) return false;
  return true;
}

std::optional<PartFile> Build::partFileOf(const std::string& name) const {
  struct stat st {};
  if (::stat((writer_.dir() + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return PartFile{.inode = st.st_ino, .size = static_cast<uint64_t>(st.st_size), .changed = nanosecondsOf(st.st_ctim)};
}

// A page read from its log and snapshot and rendered whole. The walk, newest
// first, goes on while a part it has left is rendered on a core that is
// free: one that no page thread takes, or whose page thread has ended (a
// rebuild reads one page or a few). Its model keeps what the feed shows of
// its newest changes.
PageOutcome Build::read(size_t at) {
  const PageReader reader(sources_[at].name, sources_[at].dir);
  PageOutcome page{.state = {.name = names_[at],
                             .logSize = reader.logSize(),
                             .logTime = reader.logTime(),
                             .logHash = reader.logHash(),
                             .companionLogSize = reader.companionLogSize(),
                             .companionLogTime = reader.companionLogTime(),
                             .companionLogHash = reader.companionLogHash(),
                             .hasSnapshot = reader.hasSnapshot(),
                             .snapshotHash = reader.snapshotHash(),
                             .rulesHash = rulesHashOf(rules_[at]),
                             .newestStamp = std::string(reader.newestStamp()),
                             .records = reader.records(),
                             .changes = {},
                             .parts = {},
                             .feedDiffs = {}},
                   .lastRun = reader.lastRun(),
                   .error = reader.error(),
                   .errors = {}};
  for (const std::optional<std::string>& error : {reader.error(), reader.snapshotError()})
    if (error) page.errors += *error + "\n";
  const PagePlan plan = planOf(at, reader.changePlaces());
  page.state.changes.resize(plan.changes());
  size_t feedLeft = options_.maxEntries;
  std::deque<PartJob> jobs(1, PartJob{plan.parts(), {}, {}, {}});  // where each stays while a helper renders it
  std::vector<std::jthread> helpers;
  const auto dispatch = [&] {
    PartJob& job = jobs.back();
    if (threadsFree_.try_acquire())
      helpers.emplace_back([this, &plan, &job] { renderPart(plan, job), threadsFree_.release(); });
    else renderPart(plan, job);
  };
  reader.forEachNewestFirst(
      [&](size_t j, const Change& change, std::string_view unified, bool withContext) {
        for (; plan.partOf(j) < jobs.back().part;) dispatch(), jobs.push_back({jobs.back().part - 1, {}, {}, {}});
        jobs.back().changes.push_back({j, change, std::string(unified), withContext});
        page.state.changes[j] = change;
        if (feedLeft == 0 || !inFeed(at, change)) return;
        --feedLeft;
        page.state.feedDiffs.emplace_back(j, history::feedDiffOf(change, unified));
      },
      &rules_[at]);
  for (; jobs.back().part > 1;) dispatch(), jobs.push_back({jobs.back().part - 1, {}, {}, {}});
  dispatch();
  for (std::jthread& helper : helpers) helper.join();
  page.state.parts.resize(plan.parts());
  for (const PartJob& job : jobs) {
    page.errors += job.errors;
    page.state.parts[job.part - 1] = job.file;
  }
  return page;
}

void Build::renderPart(const PagePlan& plan, PartJob& job) {
  std::string articles;
  bool noise = false;
  for (const auto& [j, change, unified, withContext] : job.changes) {
    appendArticle(articles, plan, j, change, unified, withContext);
    noise = noise || change.ruling == Ruling::Noise;
  }
  const std::string name = plan.fileOf(job.part);
  if (const auto error = writer_.put(name, partDocument(plan, job.part, articles, noise))) job.errors += *error + "\n";
  job.file = partFileOf(name).value_or(PartFile{});
}

// The feed's newest entries across pages, in an order that does not depend
// on how the pages were read: by time, newest first, then in the watch
// list's order, then in each page's. A page whose model does not hold what
// the feed shows of one (a page that lost changes can leave room for
// entries that were not in the last feed) is read again. Each model then
// keeps what the feed shows of its changes in the feed, and no more.
std::vector<FeedEntry> Build::feedEntries() {
  struct Ranked {
    std::time_t time;
    size_t page, k, j;
  };
  std::vector<Ranked> ranked;
  for (size_t p = 0; p < pages_.size(); ++p) {
    const std::vector<Change>& changes = pages_[p].state.changes;
    for (size_t j = changes.size(), k = 0; j-- > 0 && k < options_.maxEntries;)
      if (inFeed(p, changes[j])) ranked.push_back({changes[j].time, p, k++, j});
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return a.time != b.time ? a.time > b.time : std::pair(a.page, a.k) < std::pair(b.page, b.k);
  });
  ranked.resize(std::min(ranked.size(), options_.maxEntries));
  std::vector<FeedEntry> entries;
  std::vector<std::vector<std::pair<size_t, FeedDiff>>> shown(pages_.size());
  for (const auto& [time, p, k, j] : ranked) {
    if (feedDiffOf(pages_[p].state, j) == nullptr) pages_[p] = read(p);
    const PageBuildState& state = pages_[p].state;
    const PagePlan plan = planOf(p, placesOf(state.changes));
    const FeedDiff& diff = *feedDiffOf(state, j);
    const std::string href = escaped(siteLink(options_.baseUrl, plan.linkOf(j)));
    entries.push_back({state.name, j, state.changes[j], plan.linkOf(j),
                       entryContent(state.changes[j], diff, href, plan.logPathOf(j)), entryUpdated(state.changes, j)});
    shown[p].emplace_back(j, diff);
  }
  for (size_t p = 0; p < pages_.size(); ++p) pages_[p].state.feedDiffs = std::move(shown[p]);
  return entries;
}

// The pages for the index, their changes lent by their models.
std::vector<PageSummary> Build::summaries() {
  std::vector<PageSummary> summaries;
  for (size_t p = 0; p < pages_.size(); ++p) {
    PageOutcome& page = pages_[p];
    summaries.push_back(
        {planOf(p, placesOf(page.state.changes)), std::move(page.state.changes), page.lastRun, page.error});
    errors_ += page.errors;
  }
  return summaries;
}

// Written afresh beside its place and renamed there, so that a build cut
// short leaves the last state whole.
std::optional<std::string> saveState(const std::string& path, const std::string& bytes) {
  ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);  // a failure shows at the write
  if (replaceFile(path, path + ".tmp", bytes)) return std::nullopt;
  const int error = errno;
  return "cannot write " + path + ": " + reasonOf(error);
}

// The feed's id without an address: told by the pages it shows.
std::string feedIdOf(const std::vector<std::string_view>& names) {
  std::string key = "feed";
  for (const std::string_view name : names) key.append(1, '\0').append(name);
  return uuidUrn(key);
}

// The state is written only when its bytes are not those read, so that a
// build that finds nothing new writes nothing.
void Build::finish(const std::string& stateKey, const std::string& statePath, std::string_view savedState) {
  const std::vector<FeedEntry> entries = feedEntries();
  std::vector<PageSummary> pages = summaries();
  put("index.html", indexDocument(pages, options_.maxEntries));
  std::vector<std::string_view> names(names_.begin(), names_.end());
  const std::string feedId = options_.baseUrl.empty() ? feedIdOf(names) : siteLink(options_.baseUrl, "feed.atom");
  put("feed.atom", feedDocument(feedTitle(names), feedId, options_.baseUrl, entries));
  // After a failure the files may not be what the state says: the next
  // build starts afresh.
  BuildState state{stateKey, {}};
  for (size_t p = 0; p < pages_.size() && errors_.empty(); ++p) {
    pages_[p].state.changes = std::move(pages[p].changes);
    state.pages.push_back(std::move(pages_[p].state));
  }
  if (const std::string bytes = serialize(state); bytes != savedState)
    if (const auto error = saveState(statePath, bytes)) errors_ += *error + "\n";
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

// The rules of the working directory, a line in errors for each mistake
// (the good lines apply all the same). They apply to what is shown, so a
// change of them shows at the next build.
rules::RuleFile rulesOf(std::string& errors) {
  std::variant<rules::RuleFile, std::string> read = rules::readRules();
  if (const std::string* error = std::get_if<std::string>(&read)) {
    errors = *error + "\n";
    return {};
  }
  for (const rules::RuleError& error : std::get<rules::RuleFile>(read).errors()) errors += error.message() + "\n";
  return std::move(std::get<rules::RuleFile>(read));
}

// A working directory of the build: as spelt from the current one and as
// the site names it, each "" for the current one; its real path; its
// pages' names, once each in its watch list's order, and their rules.
struct Workdir {
  std::string dir, shownDir, real;
  std::vector<std::string> names;
  std::vector<rules::PageRules> rules;
};

// The working directories of options, each named in the site by its base
// name when there are several (so that a page's name and links stay as
// directories come and go); an error for one that cannot be resolved, and
// for two of one name.
std::variant<std::vector<Workdir>, std::string> workdirsOf(const Options& options) {
  if (options.workdirs.empty()) return std::vector<Workdir>(1);
  std::vector<Workdir> dirs;
  std::set<std::string> shown;
  for (const std::string& dir : options.workdirs) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(dir.c_str(), nullptr), &std::free);
    if (!real) return "cannot open " + dir + ": " + reasonOf(errno);
    const std::string_view path = real.get();
    std::string name(path.substr(path.rfind('/') + 1));
    if (options.workdirs.size() == 1) name.clear();
    else if (name.empty() || !shown.insert(name).second)
      return std::string("cannot name ")
          .append(dir)
          .append(" in the site: ")
          .append(name.empty() ? "it has no name" : "another working directory is named " + name);
    dirs.push_back({dir, name, std::string(path), {}, {}});
  }
  return dirs;
}

// Each line of text begun "DIR: " for a working directory given by name.
std::string told(const Workdir& workdir, std::string_view text) {
  if (workdir.dir.empty()) return std::string(text);
  std::string lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    lines.append(workdir.dir).append(": ").append(text.substr(at, end - at)).append("\n");
  }
  return lines;
}

// Reads the watch list of workdir, catches it up (before any page is read,
// so that the companions' logs hold every change) and reads its rules: in
// the directory itself, on this thread alone before any page thread
// starts, so that the catch-up and the rules find their files as in a
// build run there. Its messages go to messages; the error that ends the
// build is returned.
std::optional<std::string> readWorkdir(Workdir& workdir, const ReadHandle& home, std::string& messages) {
  if (!workdir.dir.empty() && ::chdir(workdir.dir.c_str()) != 0)
    return "cannot open " + workdir.dir + ": " + reasonOf(errno);
  std::string list, caught;
  const int error = readWatchList(list);
  std::set<std::string> seen;
  if (error == 0) {
    const std::vector<WatchEntry> entries = pairEntries(splitLines(list));
    caught = catchup::catchUp(entries).messages;
    const rules::RuleFile ruleFile = rulesOf(caught);
    for (const WatchEntry& entry : entries)
      if (seen.insert(entry.name).second) {
        workdir.names.push_back(entry.name);
        workdir.rules.push_back(ruleFile.rulesFor(entry.name));
      }
  }
  if (!workdir.dir.empty() && ::fchdir(home.fd()) != 0)
    return "cannot return to the current directory: " + reasonOf(errno);
  messages += told(workdir, caught);
  if (error != 0)
    return "cannot read " + workdir::inWorkdir(workdir.dir, workdir::WatchListPath) + ": " + reasonOf(error);
  return std::nullopt;
}

}  // namespace

BuildResult buildSite(const Options& options) {
  std::variant<std::vector<Workdir>, std::string> found = workdirsOf(options);
  if (const std::string* error = std::get_if<std::string>(&found)) return {*error + "\n", 0};
  std::vector<Workdir>& dirs = std::get<std::vector<Workdir>>(found);
  // A run of pagewatch that is going on finishes its records first, and
  // two builds of one site take turns. Every build takes the locks of its
  // directories in one order, that of their real paths, so that two never
  // wait for each other.
  std::vector<const Workdir*> byPath;
  byPath.reserve(dirs.size());
  for (const Workdir& workdir : dirs) byPath.push_back(&workdir);
  std::sort(byPath.begin(), byPath.end(), [](const Workdir* a, const Workdir* b) { return a->real < b->real; });
  std::deque<RunLock> results;
  for (const Workdir* workdir : byPath) results.emplace_back(workdir::inWorkdir(workdir->dir, workdir::SnapshotDir));
  const ReadHandle home(".", O_DIRECTORY);
  std::string caught;
  for (Workdir& workdir : dirs)
    if (const auto error = readWorkdir(workdir, home, caught)) return {caught + *error + "\n", 0};
  std::vector<std::string> names;
  std::vector<PageSource> sources;
  std::vector<rules::PageRules> pageRules;
  for (const Workdir& workdir : dirs)
    for (size_t i = 0; i < workdir.names.size(); ++i) {
      names.push_back(workdir.shownDir.empty() ? workdir.names[i] : workdir.shownDir + "/" + workdir.names[i]);
      sources.push_back({workdir.names[i], workdir.dir, workdir.shownDir});
      pageRules.push_back(workdir.rules[i]);
    }
  struct stat st {};
  ::mkdir(options.outDir.c_str(), 0775);  // to be locked; a failure shows when it is claimed
  const RunLock output(options.outDir);
  std::string saved, mark;
  // In the first working directory, whose state the build's is.
  const std::string statePath = workdir::inWorkdir(dirs.front().dir, statePathOf(options.outDir));
  std::optional<SavedState> previous;
  if (readWhole(statePath, saved, st) == 0) previous = indexState(saved);
  const bool hasMark = readWhole(options.outDir + "/" + std::string(MarkName), mark, st) == 0;
  // A directory that an earlier version built holds its state, and no mark.
  std::optional<std::string> earlierState;
  if (std::string earlier; !hasMark &&
                           readWhole(options.outDir + "/" + std::string(EarlierStateName), earlier, st) == 0 &&
                           isBuildState(earlier))
    earlierState = EarlierStateName;
  // The state holds the pages of one list, in its order: another list,
  // another build from scratch.
  const std::string key = stateKey(options);
  const auto sameList = [&](const SavedState& state) {
    return state.key == key && std::equal(names.begin(), names.end(), state.pages.begin(), state.pages.end(),
                                          [](const std::string& n, const SavedPage& p) { return n == p.name; });
  };
  if (previous && !sameList(*previous)) previous.reset();
  Build build(options, names, std::move(sources), std::move(pageRules), std::move(previous));
  if (const auto refused = build.claim(hasMark ? std::optional(mark) : std::nullopt, earlierState))
    return {caught + *refused + "\n", 0};
  build.addPages();
  build.finish(key, statePath, saved);
  BuildResult result = build.result();
  result.errors.insert(0, caught);
  return result;
}

}  // namespace pagewatch::history
