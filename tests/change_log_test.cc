// SPDX-License-Identifier: MIT
// The change report and the change logs, end to end.
#include <unistd.h>

#include <ctime>
#include <regex>

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace {

using testing_support::Sandbox;

// One change-log record: its time stamp and the diff text behind it.
struct Record {
  std::string stamp;
  std::string diff;
};

std::vector<Record> records(const std::string& log) {
  // 33 underscores, a space, the captured stamp, a space, 34 underscores and a line feed; the
  // stamp cannot run past its line.
  static const std::regex separator("_{33} ([^\n]*) _{34}\n");
  std::vector<Record> out;
  const auto begin = std::sregex_iterator(log.begin(), log.end(), separator), end = std::sregex_iterator();
  for (auto it = begin; it != end; ++it) {
    auto next = std::next(it);
    const auto from = static_cast<size_t>(it->position() + it->length());
    // A diff runs from the end of its separator to the start of the next one, or to the end of the
    // log. Two separators in a row therefore give an empty diff.
    const auto to = next == end ? log.size() : static_cast<size_t>(next->position());
    out.push_back({(*it)[1], log.substr(from, to - from)});
  }
  // An empty log has no match, so out.empty() is tested first to keep begin from being
  // dereferenced at the end. EXPECT rather than ASSERT, since gtest's ASSERT macros return without
  // a value and this function returns one.
  EXPECT_TRUE(out.empty() || begin->position() == 0) << "the log must start with a separator";
  return out;
}

// Large enough for a signature; seq prints the same lines every time.
const char* const bigPage = "seq 1 3000";

TEST(ChangeReport, AnUnchangedLargePageScores100AndLogsASeparatorAlone) {
  Sandbox sandbox;
  sandbox.watch(std::string("news\n") + bigPage + "\n");
  // The first run finds no stored snapshot, so it has nothing to score or log and prints only the
  // closing empty line.
  EXPECT_EQ(sandbox.run().out, "\n");
  EXPECT_FALSE(sandbox.exists("diff/news_diff"));
  auto outcome = sandbox.run();
  EXPECT_EQ(outcome.out, "./results/news: 100\n\n");
  EXPECT_EQ(outcome.status, 0);
  auto log = records(sandbox.read("diff/news_diff"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].diff, "");
  EXPECT_FALSE(sandbox.exists("results/news_new"));
}

std::string fixture(const std::string& name) {
  return testing_support::readText(std::string(PAGEWATCH_FIXTURES) + "/" + name);
}

// The page pairs come from a small search over line edits: 88 is the highest
// score below 90 that the score's two integer divisions can give.
TEST(ChangeReport, ADiffIsLoggedOnlyBelowNinety) {
  struct {
    const char* edited;
    const char* report;
    bool diffLogged;
  } cases[] = {
      {"page-scores-90.txt", "./results/p: 90\n\n", false},
      {"page-scores-88.txt", "./results/p: 88\n\n", true},
  };
  for (const auto& c : cases) {
    Sandbox sandbox;
    sandbox.watch("p\ncat page\n");
    sandbox.write("page", fixture("page.txt"));
    // This run only stores the snapshot; the next one makes the comparison under test.
    sandbox.run();
    sandbox.write("page", fixture(c.edited));
    EXPECT_EQ(sandbox.run().out, c.report);
    auto log = records(sandbox.read("diff/p_diff"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(!log[0].diff.empty(), c.diffLogged) << c.edited;
    if (c.diffLogged) {  // the new snapshot is the first file
      // rfind from position 0 can match only at the very start, so this checks the prefix and
      // leaves the rest of the diff open.
      EXPECT_EQ(log[0].diff.rfind("52c52\n< Line 51: bridge library library summer changed\n---\n", 0), 0u);
    }
    // The snapshot equals the fixture byte for byte, so an edited fixture must already be in the
    // form that normalising leaves unchanged.
    EXPECT_EQ(sandbox.read("results/p"), fixture(c.edited));
  }
}

TEST(ChangeReport, ASmallPageScoresZeroAndLogsAnEmptyDiffWhenUnchanged) {
  Sandbox sandbox;
  sandbox.watch("small\nprintf 'tiny page'\n");
  sandbox.run();
  // A score of 0 is below 90, so a diff is taken, but equal snapshots make it empty and only the
  // separator shows in the log.
  EXPECT_EQ(sandbox.run().out, "./results/small: 0\n\n");
  EXPECT_EQ(sandbox.run().out, "./results/small: 0\n\n");
  auto log = records(sandbox.read("diff/small_diff"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].diff, "");
  EXPECT_EQ(log[1].diff, "");
}

TEST(ChangeReport, AnEmptyPageLogsTheWholeStoredPageAndThenLogsItBack) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  sandbox.write("page", "first line\nsecond line");
  sandbox.run();
  sandbox.write("page", "");
  EXPECT_EQ(sandbox.run().out, "./results/p: 0\n\n");
  // The empty page is stored like any other, so the third run has a snapshot to compare with and
  // logs the reverse diff.
  EXPECT_EQ(sandbox.read("results/p"), "");
  sandbox.write("page", "first line\nsecond line");
  sandbox.run();
  auto log = records(sandbox.read("diff/p_diff"));
  ASSERT_EQ(log.size(), 2u);
  // The new snapshot is diff's first file: the stored page's lines are the second file's.
  EXPECT_EQ(log[0].diff, "0a1,2\n> first line\n> second line\n\\ No newline at end of file\n");
  EXPECT_EQ(log[1].diff, "1,2d0\n< first line\n< second line\n\\ No newline at end of file\n");
}

TEST(ChangeReport, ChangeLogsAreNamedAfterTheLastComponent) {
  Sandbox sandbox;
  sandbox.mkdir("results/a");
  sandbox.mkdir("results/b");
  sandbox.mkdir("results/c");
  sandbox.watch("a/x\nprintf A\nb/x\nprintf B\nc/\nprintf C\n");
  auto first = sandbox.run();
  // results/c/ is a directory, so it counts as a stored snapshot at once.
  EXPECT_EQ(first.out, "./results/c/: 0\n\n");
  auto second = sandbox.run();
  EXPECT_EQ(second.out, "./results/a/x: 0\n./results/b/x: 0\n./results/c/: 0\n\n");
  auto shared = records(sandbox.read("diff/x_diff"));
  // Only the second run compares a/x and b/x, one record each in the shared log. Had either been
  // compared with the other's snapshot, A against B would have left a diff.
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[0].diff + shared[1].diff, "");  // each page against its own snapshot
  // Nothing follows the last slash of "c/", so its log is named "_diff". It has a record from both
  // runs, as the directory already exists in the first.
  EXPECT_EQ(records(sandbox.read("diff/_diff")).size(), 2u);
  // The new snapshot's path is "results/c/" plus "_new", inside the directory. A file cannot be
  // renamed over a directory, so it stays there.
  EXPECT_EQ(sandbox.read("results/c/_new"), "C");
}

TEST(ChangeReport, AnEmptyNameReportsTheResultsDirectoryWithScoreZero) {
  Sandbox sandbox;
  // The empty first line is the name, which makes the snapshot path "./results/" itself. That
  // exists from the start, so even the first run reports a score.
  sandbox.watch("\nprintf page\n");
  EXPECT_EQ(sandbox.run().out, "./results/: 0\n\n");
  EXPECT_EQ(sandbox.run().out, "./results/: 0\n\n");
  EXPECT_EQ(sandbox.read("results/_new"), "page");
}

TEST(ChangeReport, AMissingDiffDirectoryWritesNoRecordButStillReports) {
  Sandbox sandbox(false);
  // Only results/ is made, so the change log cannot be opened. Unlike a failed write to an opened
  // log, this leaves the exit status at 0.
  sandbox.mkdir("results");
  sandbox.watch(std::string("news\n") + bigPage + "\n");
  sandbox.run();
  auto outcome = sandbox.run();
  EXPECT_EQ(outcome.out, "./results/news: 100\n\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(sandbox.exists("diff"));
}

TEST(ChangeReport, TimeStampsAreLocalTimeWithEnglishMonthsInAnyLocale) {
  Sandbox sandbox;
  sandbox.watch("p\nprintf x\n");
  sandbox.run();
  // The locales would show in a translated month, such as the German "Dez" for "Dec".
  const std::map<std::string, std::string> env = {{"TZ", "XYZ-9"}, {"LC_ALL", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}};
  std::time_t before = std::time(nullptr);
  sandbox.run(env);
  std::time_t after = std::time(nullptr);
  auto log = records(sandbox.read("diff/p_diff"));
  ASSERT_EQ(log.size(), 1u);
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  bool matched = false;
  // The stamp is taken at some second during the run, so each second from before to after is
  // tried.
  for (std::time_t t = before; t <= after; ++t) {
    std::time_t east = t + 9 * 3600;  // XYZ-9 is nine hours east of UTC
    std::tm u{};
    // Shifting the time and formatting it as UTC gives the zone's local time without changing this
    // process's own TZ.
    gmtime_r(&east, &u);
    char want[64];
    // The day has no leading zero but the clock fields do, as in "2024 Jan 5 07:03:09".
    std::snprintf(want, sizeof want, "%d %s %d %02d:%02d:%02d", u.tm_year + 1900, months[u.tm_mon], u.tm_mday,
                  u.tm_hour, u.tm_min, u.tm_sec);
    matched = matched || log[0].stamp == want;
  }
  EXPECT_TRUE(matched) << log[0].stamp;
}

TEST(ChangeReport, AFailedWriteIntoAnOpenedChangeLogStopsTheRun) {
  Sandbox sandbox;
  // One entry that succeeds, one whose log write fails, and one whose command leaves a file behind
  // if it is ever run.
  sandbox.watch("first\ncat first\nnews\ncat news\nlater\ntouch later-ran\n");
  sandbox.write("first", "first, version 2");
  sandbox.write("news", "news, version 2");
  // Snapshots stored beforehand make the very first run compare, and so write to the logs.
  sandbox.write("results/first", "first, version 1");
  sandbox.write("results/news", "news, version 1");
  // On Linux /dev/full opens normally but fails each write with "No space left on device", so the
  // failure comes after the log is open.
  ASSERT_EQ(::symlink("/dev/full", sandbox.path("diff/news_diff").c_str()), 0);
  auto outcome = sandbox.run();
  EXPECT_EQ(outcome.status, 2);
  // Not even the score line of first appears, although its comparison was completed.
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "panic: write ./diff/news_diff: No space left on device\n");
  // The entry before the failure has its new snapshot moved into place. The failing one stops
  // before the rename, so both of its versions remain.
  EXPECT_EQ(sandbox.read("results/first"), "first, version 2");
  EXPECT_EQ(sandbox.read("results/news"), "news, version 1");
  EXPECT_EQ(sandbox.read("results/news_new"), "news, version 2");
  EXPECT_FALSE(sandbox.exists("later-ran"));
}

}  // namespace
