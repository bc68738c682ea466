// SPDX-License-Identifier: MIT
// Fault injection, end to end: the real binary killed at random moments,
// runs that overlap, full, read-only and odd file systems, and commands that
// misbehave.
// No fault may crash or hang a run, leave a partial snapshot at a snapshot
// path, or rewrite what a change log already holds.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "support/faults.h"
#include "support/lock_waiters.h"
#include "support/sandbox.h"

namespace {

using namespace std::literals;
using testing_support::CommandSignal;
using testing_support::flockAwaited;
using testing_support::PagewatchRun;
using testing_support::Sandbox;
using testing_support::TempDir;
using testing_support::Tmpfs;

#define NEED_PRIVATE_MOUNTS()                          \
  if (auto refused = testing_support::privateMounts()) \
  GTEST_SKIP() << "the kernel refuses a private mount namespace (" << *refused << ")"

#define MOUNT_OR_SKIP(fs) \
  if (!(fs).error().empty()) GTEST_SKIP() << "the kernel refuses a tmpfs mount (" << (fs).error() << ")"

// A page of about lines x 60 bytes; versions differ a little (0, 1) or a lot (2).
std::string page(int id, int version, int lines) {
  std::string html = "<html><body class=p" + std::to_string(id) + ">\n";
  for (int i = 0; i < lines; ++i) {
    const int value = i % (version == 2 ? 4 : 50) == 0 ? version : 0;
    html += "<div class=r" + std::to_string(i % 7) + "><span>item " + std::to_string(i) +
            "</span> v=" + std::to_string(value) + "; {x}</div>\n";
  }
  return html + "</body></html>\n";
}

std::string separatorPrefix() { return std::string(33, '_') + " "; }

TEST(KillNine, NeverLeavesAPartialSnapshotOrRewritesAChangeLog) {
  // Large pages make each write, signature and diff last long enough to be
  // cut; small ones (no signature) run diff every time.
  const std::vector<std::pair<std::string, int>> entries = {{"big1", 20000}, {"small1", 20}, {"big2", 15000},
                                                            {"big3", 25000}, {"small2", 3},  {"big4", 10000}};
  Sandbox sandbox;
  std::string list;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [name, lines] = entries[i];
    for (int v = 0; v < 3; ++v) sandbox.write(name + ".v" + std::to_string(v), page(int(i), v, lines));
    list += name + "\ncat " + name + ".v$((RANDOM % 3))\n";
  }
  sandbox.watch(list);

  // The layouts a complete run stores for each version.
  std::map<std::string, std::set<std::string>> layouts;
  {
    Sandbox clean;
    std::string cleanList;
    for (const auto& [name, lines] : entries)
      for (int v = 0; v < 3; ++v)
        cleanList += name + std::to_string(v) + "\ncat '" + sandbox.path(name) + ".v" + std::to_string(v) + "'\n";
    clean.watch(cleanList);
    ASSERT_EQ(clean.run().status, 0);
    for (const auto& [name, lines] : entries)
      for (int v = 0; v < 3; ++v) layouts[name].insert(clean.read("results/" + name + std::to_string(v)));
  }

  // A first complete run stores every page; the second, which compares and
  // logs as well, sets the span the kills fall in.
  ASSERT_EQ(sandbox.run().status, 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(sandbox.run().status, 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay(0, span.count());
  std::map<std::string, std::string> logs;
  int killed = 0;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir io;
    PagewatchRun run(sandbox.path("."), io / "out", io / "err");
    ASSERT_TRUE(run.started());
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    run.kill();
    const int status = run.wait();
    ASSERT_TRUE(status == 0 || status == 128 + SIGKILL) << status;
    killed += status != 0;
    for (const auto& [name, lines] : entries) {
      if (sandbox.exists("results/" + name)) {
        ASSERT_TRUE(layouts[name].count(sandbox.read("results/" + name))) << name << " holds a partial snapshot";
      }
      const std::string log = sandbox.read("diff/" + name + "_diff");
      ASSERT_TRUE(log.starts_with(logs[name])) << name << ": the change log was rewritten";
      ASSERT_TRUE(log.empty() || log.starts_with(separatorPrefix())) << name;
      logs[name] = log;
    }
  }
  EXPECT_GT(killed, 25) << "too few runs were cut short to test anything";

  // A complete run afterwards tidies up: every snapshot stored, nothing left beside it.
  auto outcome = sandbox.run();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  for (const auto& [name, lines] : entries) {
    EXPECT_TRUE(layouts[name].count(sandbox.read("results/" + name))) << name;
    EXPECT_FALSE(sandbox.exists("results/" + name + "_new")) << name;
    EXPECT_TRUE(sandbox.read("diff/" + name + "_diff").starts_with(logs[name])) << name;
  }
}

// Generous: only a run that hangs ever comes near it.
constexpr std::chrono::minutes Guard(10);

// The exit status of a run that must end, or -1 when it has not by the guard.
int statusOnEnd(PagewatchRun& run) { return run.endsWithin(Guard) ? run.wait() : -1; }

// Whether log holds the given number of records, each the separator line alone.
bool separatorsOnly(const std::string& log, size_t records) {
  const std::string suffix = " " + std::string(34, '_');
  size_t from = 0;
  for (; from < log.size() && records > 0; --records) {
    const size_t end = log.find('\n', from);
    const std::string_view line = std::string_view(log).substr(from, end - from);
    if (end == std::string::npos || !line.starts_with(separatorPrefix()) || !line.ends_with(suffix)) return false;
    from = end + 1;
  }
  return from == log.size() && records == 0;
}

TEST(Overlap, RunsStartedWhileAnotherStoresAnUnchangedPageLogNoChange) {
  Sandbox sandbox;
  sandbox.write("page.html", page(0, 0, 330000));  // 20 MB
  sandbox.watch("page\ncat page.html\n");
  ASSERT_EQ(sandbox.run().status, 0);
  const std::string layout = sandbox.read("results/page");

  // Each run starts once the one before has begun writing its new snapshot:
  // unless it waits, its own write of the new snapshot cuts into that one's
  // signature or rename.
  TempDir io;
  std::vector<std::unique_ptr<PagewatchRun>> runs;
  for (int i = 0; i < 3; ++i) {
    const auto deadline = std::chrono::steady_clock::now() + Guard;
    while (!runs.empty() && !sandbox.exists("results/page_new") && !runs.back()->endsWithin(1ms) &&
           std::chrono::steady_clock::now() < deadline) {}
    const std::string n = std::to_string(i);
    runs.push_back(std::make_unique<PagewatchRun>(sandbox.path("."), io / ("out" + n), io / ("err" + n)));
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(statusOnEnd(*runs[i]), 0) << i;
    EXPECT_EQ(testing_support::readText(io / ("out" + n)), "./results/page: 100\n\n") << i;
    EXPECT_EQ(testing_support::readText(io / ("err" + n)), "") << i;
  }
  EXPECT_TRUE(sandbox.read("results/page") == layout) << "the stored snapshot is not the whole page";
  EXPECT_FALSE(sandbox.exists("results/page_new"));
  const std::string log = sandbox.read("diff/page_diff");
  EXPECT_TRUE(separatorsOnly(log, 3)) << "not three separator lines alone, " << log.size() << " bytes";
}

// While another holds results/, a run waits before it runs anything.
TEST(Overlap, ARunWaitsForTheHolderOfTheDirectory) {
  Sandbox sandbox;
  sandbox.watch("page\ntouch ran; printf x\n");
  const int results = ::open(sandbox.path("results").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(results, 0);
  ASSERT_EQ(::flock(results, LOCK_EX), 0);  // as a run holds it
  struct stat st {};
  ASSERT_EQ(::fstat(results, &st), 0);
  TempDir io;
  PagewatchRun run(sandbox.path("."), io / "out", io / "err");
  const auto deadline = std::chrono::steady_clock::now() + Guard;
  while (!flockAwaited(st.st_ino) && !run.endsWithin(std::chrono::milliseconds(1)) &&
         std::chrono::steady_clock::now() < deadline) {}
  EXPECT_TRUE(flockAwaited(st.st_ino)) << "the run did not wait for the lock";
  EXPECT_FALSE(sandbox.exists("ran"));
  ::close(results);
  EXPECT_EQ(statusOnEnd(run), 0);
  EXPECT_TRUE(sandbox.exists("ran"));
}

// A run whose command, once begun, never ends: it holds its directory until killed.
class HoldingRun {
 public:
  HoldingRun(const Sandbox& sandbox, const TempDir& io) : started_(sandbox.path("started")) {
    sandbox.watch("page\necho > started; exec sleep infinity\n");
    run_.emplace(sandbox.path("."), io / "held-out", io / "held-err");
  }
  // Whether its command has begun (so it holds the lock), waiting up to the guard.
  bool holds() const { return started_.arrivedWithin(Guard); }
  PagewatchRun& run() { return *run_; }

 private:
  CommandSignal started_;
  std::optional<PagewatchRun> run_;
};

TEST(Overlap, ARunKilledWhileItHoldsTheDirectoryDoesNotHoldUpTheNext) {
  Sandbox sandbox;
  TempDir io;
  HoldingRun killed(sandbox, io);
  ASSERT_TRUE(killed.holds());
  // Its command lives on: had it inherited the lock, the next run would wait for it.
  killed.run().killAlone();
  sandbox.watch("page\nprintf page\n");
  PagewatchRun next(sandbox.path("."), io / "out", io / "err");
  EXPECT_EQ(statusOnEnd(next), 0) << "the next run was held up";
  EXPECT_EQ(testing_support::readText(io / "out"), "\n");
  EXPECT_EQ(sandbox.read("results/page"), "page");
  EXPECT_EQ(killed.run().wait(), 128 + SIGKILL);
}

TEST(Overlap, ARunInAnotherDirectoryIsNotHeldUp) {
  Sandbox busy, other;
  TempDir io;
  HoldingRun holding(busy, io);
  ASSERT_TRUE(holding.holds());
  other.watch("page\nprintf page\n");
  PagewatchRun elsewhere(other.path("."), io / "out", io / "err");
  EXPECT_EQ(statusOnEnd(elsewhere), 0) << "the run was held up";
  EXPECT_EQ(other.read("results/page"), "page");
}

// results that takes no new snapshot, full or read-only: the stored
// snapshot stays, a partial write is gone, the page scores 0 and the run goes on.
TEST(FullOrReadOnlyResults, KeepTheStoredSnapshotAndFreeTheSpace) {
  NEED_PRIVATE_MOUNTS();
  struct Case {
    const char* name;
    const char* size;
    bool readOnly;
    const char* watchList;
    std::set<std::string> listing;
  };
  const Case cases[] = {
      // page no longer fits; small still does once page's partial write is
      // gone; fresh is seen for the first time and does not fit either.
      {"full", "64k", false, "page\nseq 1 100000\nsmall\nprintf small\nfresh\nseq 1 100000\n", {"page", "small"}},
      {"read-only", "1m", true, "page\nprintf new\nfresh\nprintf fresh\n", {"page"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    Tmpfs fs(sandbox.path("results"), c.size);
    MOUNT_OR_SKIP(fs);
    sandbox.write("results/page", "stored page");
    if (c.readOnly) {
      ASSERT_EQ(fs.makeReadOnly(), "");
    }
    sandbox.watch(c.watchList);
    auto outcome = sandbox.run();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "./results/page: 0\n\n");
    EXPECT_EQ(sandbox.read("results/page"), "stored page");
    if (!c.readOnly) {
      EXPECT_EQ(sandbox.read("results/small"), "small");
    }
    EXPECT_EQ(sandbox.listing("results"), c.listing);
    const std::string log = sandbox.read("diff/page_diff");
    EXPECT_TRUE(log.starts_with(separatorPrefix()));
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "a record without diff: there was no new snapshot";
  }
}

TEST(FullDisk, UnderDiffStopsTheRunAndOnlyEverAppends) {
  NEED_PRIVATE_MOUNTS();
  Sandbox sandbox;
  Tmpfs fs(sandbox.path("diff"), "64k");
  MOUNT_OR_SKIP(fs);
  sandbox.write("results/first", "first, version 1");
  sandbox.write("results/page", "old page");
  sandbox.write("diff/page_diff", "history\n");
  sandbox.write("diff/first_diff", "first history\n");
  // The diff of page, over 500 kB, cannot fit.
  sandbox.watch("first\nprintf 'first, version 2'\npage\nseq 1 100000\nlater\ntouch later-ran\n");
  auto outcome = sandbox.run();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "panic: write ./diff/page_diff: No space left on device\n");
  EXPECT_EQ(sandbox.read("results/first"), "first, version 2");
  EXPECT_TRUE(sandbox.read("diff/first_diff").starts_with("first history\n" + separatorPrefix()));
  EXPECT_EQ(sandbox.read("results/page"), "old page");
  EXPECT_EQ(sandbox.read("results/page_new").substr(0, 8), "1\n2\n3\n4\n");
  const std::string log = sandbox.read("diff/page_diff");
  EXPECT_TRUE(log.starts_with("history\n" + separatorPrefix()));
  EXPECT_GT(log.size(), 30000u) << "the diff was written up to the full disk";
  EXPECT_FALSE(sandbox.exists("later-ran"));
}

TEST(Unreadable, AStoredSnapshotThatCannotBeReadScoresZeroAndIsReplaced) {
  const auto user = testing_support::otherUser();
  if (!user) GTEST_SKIP() << "no user other than root to run as";
  Sandbox sandbox;
  sandbox.write("results/page", "stored page");
  ::chmod(sandbox.path("results/page").c_str(), 0600);  // root's, unreadable to the user
  sandbox.watch("page\nprintf new\n");
  for (const char* p : {".", "results", "diff", "curlfile.txt"})
    ASSERT_EQ(::chown(sandbox.path(p).c_str(), user->first, user->second), 0) << p;
  TempDir io;
  PagewatchRun run(sandbox.path("."), io / "out", io / "err", user);
  EXPECT_EQ(run.wait(), 0);
  EXPECT_EQ(testing_support::readText(io / "err"), "");
  EXPECT_EQ(testing_support::readText(io / "out"), "./results/page: 0\n\n");
  EXPECT_EQ(sandbox.read("results/page"), "new");
  const std::string log = sandbox.read("diff/page_diff");
  EXPECT_TRUE(log.starts_with(separatorPrefix()));
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "diff could not read the stored snapshot";
}

TEST(OddEntries, DirectoriesWhereFilesBelongAreLeftAlone) {
  Sandbox sandbox;
  sandbox.mkdir("results/dir");
  sandbox.write("results/dir/inside", "kept");
  sandbox.write("results/log", "stored");
  sandbox.mkdir("diff/log_diff");
  sandbox.watch("dir\nprintf new\nlog\nprintf newer\n");
  auto outcome = sandbox.run();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "./results/dir: 0\n./results/log: 0\n\n");
  // The new snapshot cannot replace a directory and stays beside it.
  EXPECT_EQ(sandbox.read("results/dir/inside"), "kept");
  EXPECT_EQ(sandbox.read("results/dir_new"), "new");
  EXPECT_TRUE(sandbox.read("diff/dir_diff").starts_with(separatorPrefix()));
  // A change log that is a directory takes no record and stops nothing.
  EXPECT_EQ(sandbox.read("results/log"), "newer");
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.path("diff/log_diff")));
}

TEST(Commands, MisbehavingCommandsStoreWhatTheyPrinted) {
  struct CommandCase {
    const char* name;
    const char* command;
    std::string layout;
  };
  const std::vector<CommandCase> cases = {
      {"nul", R"(printf 'a\0b\377\376<P>\303(</p>\200')", "a\0b\xFF\xFE\n<p>\n  \xC3(\n</p>\n\x80"s},
      {"killed", "printf 'partial<br>'; kill -9 $$", "partial\n<br>"},
      {"segv", "printf 'x;y'; kill -SEGV $$; printf more", "x;\ny"},
      {"stderr", "echo only errors >&2; echo more >&2", ""},
      {"stdin", "cat", ""},
  };
  Sandbox sandbox;
  std::string list;
  for (const auto& c : cases) list += std::string(c.name) + "\n" + c.command + "\n";
  sandbox.watch(list);
  for (int run = 0; run < 2; ++run) {  // the second run compares and logs as well
    auto outcome = sandbox.run();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    for (const auto& c : cases) EXPECT_EQ(sandbox.read("results/"s + c.name), c.layout) << c.name;
  }
}

// A run to its end as the given user, under the limits, with the PATH
// prefix; status -1 when it hangs.
testing_support::RunOutcome outcomeOf(const Sandbox& sandbox,
                                      std::optional<std::pair<uid_t, gid_t>> user = std::nullopt,
                                      const testing_support::RunLimits& limits = {},
                                      const std::string& pathPrefix = "") {
  TempDir io;
  PagewatchRun run(sandbox.path("."), io / "out", io / "err", user, limits, pathPrefix);
  testing_support::RunOutcome outcome;
  outcome.status = statusOnEnd(run);
  outcome.out = testing_support::readText(io / "out");
  outcome.err = testing_support::readText(io / "err");
  return outcome;
}

// Three entries: first, whose log takes its record; page, whose log the
// test makes unwritable; later, which must not run.
void watchAroundPage(const Sandbox& sandbox) {
  sandbox.write("results/first", "first, version 1");
  sandbox.write("diff/first_diff", "first history\n");
  sandbox.write("results/page", "old page");
  sandbox.watch("first\nprintf 'first, version 2'\npage\nprintf 'new page'\nlater\ntouch later-ran\n");
}

// The run stopped at page's log, as at a failed write: the panic, no
// report, page's stored snapshot kept and its new one beside it, later not run.
void expectStoppedAtPage(const Sandbox& sandbox, const testing_support::RunOutcome& outcome,
                         const std::string& reason) {
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "panic: open ./diff/page_diff: " + reason + "\n");
  EXPECT_EQ(sandbox.read("results/first"), "first, version 2");
  EXPECT_TRUE(sandbox.read("diff/first_diff").starts_with("first history\n" + separatorPrefix()));
  EXPECT_EQ(sandbox.read("results/page"), "old page");
  EXPECT_EQ(sandbox.read("results/page_new"), "new page");
  EXPECT_FALSE(sandbox.exists("later-ran"));
}

TEST(UnwritableLog, ALogOrDirectoryOfAnotherUserStopsTheRun) {
  const auto user = testing_support::otherUser();
  if (!user) GTEST_SKIP() << "no user other than root to run as";
  for (const bool logExists : {true, false}) {
    SCOPED_TRACE(logExists ? "a read-only log" : "a missing log in a diff directory the user cannot write");
    Sandbox sandbox;
    watchAroundPage(sandbox);
    if (logExists) sandbox.write("diff/page_diff", "history\n");  // root's, mode 0644
    for (const char* p : {".", "results", "results/first", "results/page", "curlfile.txt", "diff/first_diff"})
      ASSERT_EQ(::chown(sandbox.path(p).c_str(), user->first, user->second), 0) << p;
    if (logExists) {
      ASSERT_EQ(::chown(sandbox.path("diff").c_str(), user->first, user->second), 0);
    }
    expectStoppedAtPage(sandbox, outcomeOf(sandbox, user), "Permission denied");
    EXPECT_EQ(sandbox.read("diff/page_diff"), logExists ? "history\n" : "");
    EXPECT_EQ(sandbox.exists("diff/page_diff"), logExists);
  }
}

// chattr +i on a file, undone on destruction; error() says why it failed.
class Immutable {
 public:
  explicit Immutable(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) {
      error_ = std::strerror(errno);
      return;
    }
    int immutable = flags_ | FS_IMMUTABLE_FL;
    if (::ioctl(fd_, FS_IOC_SETFLAGS, &immutable) != 0) error_ = std::strerror(errno);
  }
  ~Immutable() {
    if (error_.empty()) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    if (fd_ >= 0) ::close(fd_);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  const std::string& error() const { return error_; }

 private:
  int fd_;
  int flags_ = 0;
  std::string error_;
};

TEST(UnwritableLog, AnImmutableLogStopsTheRunEvenForRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file immutable";
  Sandbox sandbox;
  watchAroundPage(sandbox);
  sandbox.write("diff/page_diff", "history\n");
  Immutable immutable(sandbox.path("diff/page_diff"));
  if (!immutable.error().empty()) GTEST_SKIP() << "the file system refuses chattr +i (" << immutable.error() << ")";
  expectStoppedAtPage(sandbox, sandbox.run(), "Operation not permitted");
  EXPECT_EQ(sandbox.read("diff/page_diff"), "history\n");
}

TEST(UnwritableLog, AReadOnlyDiffDirectoryStopsTheRun) {
  NEED_PRIVATE_MOUNTS();
  for (const bool logExists : {true, false}) {
    SCOPED_TRACE(logExists ? "an existing log" : "a missing log");
    Sandbox sandbox;
    TempDir elsewhere;
    Tmpfs fs(sandbox.path("diff"), "1m");
    MOUNT_OR_SKIP(fs);
    watchAroundPage(sandbox);
    // first's log is on another disk, through a link, as operators do.
    ASSERT_EQ(::unlink(sandbox.path("diff/first_diff").c_str()), 0);
    testing_support::writeText(elsewhere / "first_diff", "first history\n");
    ASSERT_EQ(::symlink((elsewhere / "first_diff").c_str(), sandbox.path("diff/first_diff").c_str()), 0);
    if (logExists) sandbox.write("diff/page_diff", "history\n");
    ASSERT_EQ(fs.makeReadOnly(), "");
    expectStoppedAtPage(sandbox, sandbox.run(), "Read-only file system");
    EXPECT_EQ(sandbox.exists("diff/page_diff"), logExists);
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER
#endif
#endif

TEST(OutOfMemory, APageThatOutgrowsTheMemoryEndsItsEntryAlone) {
#ifdef UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit that makes a page fail";
#endif
  // Memory runs out while normalising an 80 MB page (its tree takes about
  // four times that), while reading a page that never ends, and while
  // reading the endless output of diff.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"before", "printf 'before, version 2'"},
      {"normalised", "yes '<p>x</p>' | head -c 80000000"},
      {"endless", "yes '<p>x</p>'"},
      {"diffed", "printf 'diffed, version 2'"},
      {"after", "printf 'after, version 2'"},
  };
  const std::set<std::string> skipped = {"normalised", "endless", "diffed"};
  Sandbox sandbox;
  sandbox.mkdir("bin");
  sandbox.write("bin/diff",
                "#!/bin/bash\n[[ $1 == ./results/diffed_new ]] && exec yes\nPATH=${PATH#*:} exec diff \"$@\"\n");
  ASSERT_EQ(::chmod(sandbox.path("bin/diff").c_str(), 0755), 0);
  std::string list;
  for (const auto& [name, command] : entries) {
    sandbox.write("results/" + name, name + ", version 1");
    sandbox.write("diff/" + name + "_diff", name + " history\n");
    list += name + "\n" + command + "\n";
  }
  sandbox.watch(list);
  const auto outcome = outcomeOf(sandbox, std::nullopt, {.addressSpace = rlim_t{256} << 20}, sandbox.path("bin"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "./results/before: 0\n./results/after: 0\n\n");
  const std::regex skippedLines(
      "pagewatch: normalised: out of memory \\(page of 80000000 bytes\\), skipped\n"
      "pagewatch: endless: out of memory \\(page of [0-9]+ bytes\\), skipped\n"
      "pagewatch: diffed: out of memory \\(page of 17 bytes\\), skipped\n");
  EXPECT_TRUE(std::regex_match(outcome.err, skippedLines)) << outcome.err;
  for (const auto& [name, command] : entries) {
    const bool skip = skipped.count(name) > 0;
    EXPECT_EQ(sandbox.read("results/" + name), name + (skip ? ", version 1" : ", version 2")) << name;
    EXPECT_FALSE(sandbox.exists("results/" + name + "_new")) << name;
    const std::string log = sandbox.read("diff/" + name + "_diff");
    if (skip) {
      EXPECT_EQ(log, name + " history\n") << name;
    } else {
      EXPECT_TRUE(log.starts_with(name + " history\n" + separatorPrefix())) << name;
    }
  }
}

TEST(PlantedNewSnapshot, ALinkOrFifoThereIsReplacedNeverFollowed) {
  Sandbox sandbox;
  TempDir elsewhere;
  const std::string precious = elsewhere / "precious", log = elsewhere / "linked_diff";
  testing_support::writeText(precious, "the operator's own file");
  testing_support::writeText(log, "history\n");
  sandbox.write("results/linked", "linked, version 1");
  ASSERT_EQ(::symlink(precious.c_str(), sandbox.path("results/linked_new").c_str()), 0);
  ASSERT_EQ(::mkfifo(sandbox.path("results/fifo_new").c_str(), 0600), 0);
  // A link at a change log is the operator's own: logs on another disk.
  ASSERT_EQ(::symlink(log.c_str(), sandbox.path("diff/linked_diff").c_str()), 0);
  sandbox.watch("linked\nprintf 'linked, version 2'\nfifo\nprintf fifo\n");
  const auto outcome = outcomeOf(sandbox);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "./results/linked: 0\n\n");
  EXPECT_EQ(testing_support::readText(precious), "the operator's own file");
  EXPECT_EQ(sandbox.read("results/linked"), "linked, version 2");
  EXPECT_EQ(sandbox.read("results/fifo"), "fifo");
  EXPECT_EQ(sandbox.listing("results"), (std::set<std::string>{"linked", "fifo"}));
  EXPECT_TRUE(std::filesystem::is_symlink(sandbox.path("diff/linked_diff")));
  EXPECT_TRUE(testing_support::readText(log).starts_with("history\n" + separatorPrefix()));
}

TEST(Overlap, RunsSharingADiffDirectoryThroughLinksKeepEveryFirstRecord) {
  // The run lock joins runs of one results directory only; these two
  // create the same logs at the same moments.
  constexpr int Pages = 20, Rounds = 30;
  TempDir shared;
  Sandbox a, b;
  std::string list;
  for (int i = 0; i < Pages; ++i) list += std::to_string(i) + "\nprintf 'unchanged page'\n";
  for (const Sandbox* s : {&a, &b}) {
    ASSERT_EQ(::rmdir(s->path("diff").c_str()), 0);
    ASSERT_EQ(::symlink(shared.path().c_str(), s->path("diff").c_str()), 0);
    s->watch(list);
    for (int i = 0; i < Pages; ++i) s->write("results/" + std::to_string(i), "unchanged page");
  }
  TempDir io;
  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove_all(shared.path());
    std::filesystem::create_directory(shared.path());
    PagewatchRun runA(a.path("."), io / "outA", io / "errA"), runB(b.path("."), io / "outB", io / "errB");
    ASSERT_EQ(statusOnEnd(runA), 0);
    ASSERT_EQ(statusOnEnd(runB), 0);
    for (int i = 0; i < Pages; ++i) {
      const std::string log = testing_support::readText(shared / (std::to_string(i) + "_diff"));
      ASSERT_TRUE(separatorsOnly(log, 2)) << "page " << i << ": " << log;
    }
  }
}

}  // namespace
