// SPDX-License-Identifier: MIT
// The catch-up in a working directory whose runs the tests make themselves:
// each run renames a new snapshot over the old one and appends pagewatch's
// record, a diff or a separator alone, as pagewatch would.
#include "catchup/catch_up.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "records/hunks.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "support/sandbox.h"
#include "watch/runner.h"
#include "workdir/paths.h"

namespace pagewatch::catchup {
namespace {

using testing_support::Sandbox;
using testing_support::TempDir;

enum class Logged { Diff, Nothing };

class CatchUp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::getcwd(home_, sizeof home_), nullptr);
    ASSERT_EQ(::chdir(sandbox_.path("").c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(home_), 0); }

  // A run of one entry: its record stamped a second later than the last.
  std::string run(const std::string& name, const std::string& page, Logged logged) {
    const std::string stamp = records::timestamp(++clock_);
    runAt(name, page, logged, stamp);
    return stamp;
  }
  static void runAt(const std::string& name, const std::string& page, Logged logged, const std::string& stamp) {
    const std::string path = workdir::snapshotPath(name), fresh = workdir::newSnapshotPath(path);
    testing_support::writeText(fresh, page);
    const std::string diff = logged == Logged::Diff ? std::string(runProgram("diff", {fresh, path}).view()) : "";
    append(workdir::changeLogPath(path), records::separatorLine(stamp) + diff);
    ASSERT_EQ(::rename(fresh.c_str(), path.c_str()), 0);
  }
  static void append(const std::string& path, const std::string& text) {
    testing_support::writeText(path, testing_support::readText(path) + text);
  }
  static std::vector<WatchEntry> list(const std::vector<std::string>& names) {
    std::vector<WatchEntry> entries;
    for (const std::string& name : names) entries.push_back({name, "true"});
    return entries;
  }
  static CatchUpResult catchUp(const std::vector<std::string>& names) {
    const CatchUpResult result = pagewatch::catchup::catchUp(list(names));
    EXPECT_EQ(result.messages, "");
    EXPECT_TRUE(result.complete);
    return result;
  }
  static bool linked(const std::string& name) {
    struct stat seen, now;
    return ::stat(workdir::lastSeenPath(name).c_str(), &seen) == 0 &&
           ::stat(workdir::snapshotPath(name).c_str(), &now) == 0 && seen.st_ino == now.st_ino;
  }
  static std::string companionLog(const std::string& name) {
    return testing_support::readText(workdir::companionLogPath(name));
  }
  // What results/ and diff/ hold, every file with its bytes.
  std::map<std::string, std::string> pagewatchFiles() const {
    std::map<std::string, std::string> files = testing_support::tree(sandbox_);
    std::erase_if(files, [](const auto& file) { return file.first.starts_with(".pagewatch"); });
    return files;
  }

  Sandbox sandbox_;
  std::time_t clock_ = std::time(nullptr) + 5;  // stamps of runs after the files' times

 private:
  char home_[4096];
};

// The page that a log's records, newest first, turn now into, each stopping
// the walk when it does not fit.
std::string applyRecords(std::string now, const std::vector<std::string_view>& newestFirst) {
  for (const std::string_view record : newestFirst) {
    const auto hunks = records::parseNormalDiff(records::diffOfRecord(record));
    if (!hunks || hunks->empty()) continue;
    const records::Rebuilt before = records::rebuildBefore(records::splitLines(now), *hunks);
    EXPECT_FALSE(before.mismatch) << *before.mismatch;
    now = records::joinLines(before.before);
  }
  return now;
}

// The invariant: pagewatch's records of a page and the companions', in time
// order (the companions' the older under one stamp), turn the page now into
// the page as first seen.
std::string rebuiltFromBoth(const std::string& name, const std::vector<size_t>& ownRecords = {}) {
  const std::string ours = testing_support::readText(workdir::changeLogPath(workdir::snapshotPath(name)));
  const std::string theirs = testing_support::readText(workdir::companionLogPath(name));
  // Newest first: by stamp, pagewatch's before the companions', the later
  // of one log before the earlier.
  std::vector<std::pair<std::tuple<std::time_t, int, size_t>, std::string_view>> merged;
  const std::vector<std::string_view> oursIn = records::recordsIn(ours);
  for (size_t i = 0; i < oursIn.size(); ++i)
    if (ownRecords.empty() || std::find(ownRecords.begin(), ownRecords.end(), i) != ownRecords.end())
      merged.push_back({{*records::stampTime(records::stampOfRecord(oursIn[i])), 1, i}, oursIn[i]});
  const std::vector<std::string_view> theirsIn = records::recordsIn(theirs);
  for (size_t i = 0; i < theirsIn.size(); ++i)
    merged.push_back({{*records::stampTime(records::stampOfRecord(theirsIn[i])), 0, i}, theirsIn[i]});
  std::sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string_view> newestFirst;
  for (const auto& entry : merged) newestFirst.push_back(entry.second);
  return applyRecords(testing_support::readText(workdir::snapshotPath(name)), newestFirst);
}

std::string lines(int from, int to, const std::string& word = "line") {
  std::string text;
  for (int i = from; i <= to; ++i) text += word + " " + std::to_string(i) + "\n";
  return text;
}

TEST_F(CatchUp, FirstCallTakesTheLinksAndRecordsNothing) {
  sandbox_.write("results/a", "one\n");
  sandbox_.write("results/b", "two\n");
  catchUp({"a", "b", "missing"});
  EXPECT_TRUE(linked("a"));
  EXPECT_TRUE(linked("b"));
  EXPECT_FALSE(sandbox_.exists(".pagewatch/seen/page-missing"));
  EXPECT_EQ(sandbox_.listing(".pagewatch/log"), std::set<std::string>{});
}

// A change that pagewatch logged as a separator alone gets one record under
// that stamp, whose diff turns now into the page as last seen; a change it
// logged gets none; and results/ and diff/ stay as they were.
TEST_F(CatchUp, RecordsOnlyTheChangesThatPagewatchDidNotLog) {
  sandbox_.write("results/quiet", lines(1, 30));
  sandbox_.write("results/told", lines(1, 30));
  catchUp({"quiet", "told"});
  const std::string stamp = run("quiet", lines(1, 30, "word"), Logged::Nothing);
  run("told", lines(1, 31), Logged::Diff);
  const auto before = pagewatchFiles();
  catchUp({"quiet", "told"});
  EXPECT_EQ(pagewatchFiles(), before);
  const std::string quietLog = companionLog("quiet");
  const std::vector<std::string_view> quiet = records::recordsIn(quietLog);
  ASSERT_EQ(quiet.size(), 1U);
  EXPECT_EQ(records::stampOfRecord(quiet[0]), stamp);
  EXPECT_EQ(applyRecords(lines(1, 30, "word"), quiet), lines(1, 30));
  EXPECT_FALSE(sandbox_.exists(".pagewatch/log/page-told"));
  EXPECT_TRUE(linked("quiet"));
  EXPECT_TRUE(linked("told"));
}

// Runs between two calls: with no diff in any, one record under the newest
// stamp; with a diff in the newest and an unseen change before it, a
// record under the earlier run's stamp.
TEST_F(CatchUp, SeveralRunsBetweenCallsLeaveOneRecordOfWhatNoDiffTells) {
  for (const bool newestLogged : {false, true}) {
    std::filesystem::remove_all(".pagewatch");
    sandbox_.write("results/p", lines(1, 20));
    sandbox_.write("diff/p_diff", "");
    catchUp({"p"});
    run("p", lines(1, 20, "a"), Logged::Nothing);
    const std::string second = run("p", lines(1, 20, "b"), Logged::Nothing);
    const std::string third = run("p", lines(1, 21, "b"), newestLogged ? Logged::Diff : Logged::Nothing);
    catchUp({"p"});
    const std::string log = companionLog("p");
    const std::vector<std::string_view> records = records::recordsIn(log);
    ASSERT_EQ(records.size(), 1U) << newestLogged;
    EXPECT_EQ(records::stampOfRecord(records[0]), newestLogged ? second : third);
    EXPECT_EQ(rebuiltFromBoth("p"), lines(1, 20)) << newestLogged;
  }
}

// pagewatch's record of a page with a NUL byte holds diff's one line for
// binary files; the companions' holds the change's lines, bytes as they are.
TEST_F(CatchUp, ABinaryChangeIsRecordedLineByLine) {
  const std::string before = std::string("a\0b\n", 4) + lines(1, 5), now = std::string("a\0c\n", 4) + lines(1, 5);
  sandbox_.write("results/bin", before);
  catchUp({"bin"});
  const std::string stamp = run("bin", now, Logged::Diff);
  ASSERT_TRUE(records::isBinaryDiff(records::diffOfRecord(testing_support::readText("diff/bin_diff"))));
  catchUp({"bin"});
  EXPECT_EQ(companionLog("bin"), records::separatorLine(stamp) + std::string("1c1\n< a\0c\n---\n> a\0b\n", 20));
}

// diff sees only the lines between the common first and last lines; its
// line numbers shifted back, the record is diff's output on the whole pages
// and turns the page now into the page before.
TEST_F(CatchUp, AChangeIsDiffedAsOnTheWholePages) {
  const std::string big = lines(1, 3000);
  const struct {
    std::string before, now;
  } cases[] = {
      {"a\nb\nc\n", "a\nb\nX\n"},                                        // the last line: a prefix alone
      {"a\nb\nc\n", "X\nb\nc\n"},                                        // the first line: a suffix alone
      {big, lines(1, 1500) + "X\n" + lines(1502, 3000)},                 // a line inside a large page
      {"a\nb\n", "c\nd\ne\n"},                                           // nothing in common
      {big, lines(1, 3000, "word")},                                     // nothing in common, large
      {big, big + "more\n"},                                             // before, a prefix of now
      {big + "more\n", big},                                             // now, a prefix of before
      {"a\na\na\n", "a\na\n"},                                           // the common ends overlap
      {big, "new\n" + big},                                              // an added first line: "1d0"
      {"gone\nand gone\n" + big, big},                                   // removed first lines: "0a1,2"
      {"a\nb", "a\nb\n"},                                                // the last line without "\n" before
      {"a\nb\n", "a\nb"},                                                // the last line without "\n" now
      {"a\nx", "b\nx"},                                                  // a common last line without "\n"
      {"abc", "abd"},                                                    // one line, cut in the middle
      {"x\nab\n", "x\nb\n"},                                             // a common end not at a line start in both
      {"", big},                                                         // an empty page before
      {big, ""},                                                         // an empty page now
      {std::string("a\0b\n", 4) + big, std::string("a\0c\n", 4) + big},  // a NUL byte
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(".pagewatch");
    ::unlink("diff/p_diff");
    sandbox_.write("results/p", c.before);
    catchUp({"p"});
    const std::string stamp = run("p", c.now, Logged::Nothing);
    catchUp({"p"});
    const std::string record = companionLog("p");
    const std::string what = c.before.substr(0, 20) + " -> " + c.now.substr(0, 20);
    EXPECT_EQ(applyRecords(c.now, records::recordsIn(record)), c.before) << what;
    const TempDir dir;
    testing_support::writeText(dir / "before", c.before);
    EXPECT_EQ(record, records::separatorLine(stamp) +
                          std::string(runProgram("diff", {"-a", workdir::snapshotPath("p"), dir / "before"}).view()))
        << what;
    EXPECT_EQ(sandbox_.listing(".pagewatch/seen"), std::set<std::string>{"page-p"}) << what;
  }
}

// lines(1, 3000) with the lines given changed to the words given, each
// word as long as "line", so that the page keeps its size.
std::string changedPage(const std::map<int, std::string>& words) {
  std::string text;
  for (int i = 1; i <= 3000; ++i) text += (words.contains(i) ? words.at(i) : "line") + " " + std::to_string(i) + "\n";
  return text;
}

// The newest record fits the page now but rebuilds a page of the size of
// the one last seen that differs from it in a line a run before changed
// unlogged: in the lines it keeps before, between or after its hunks, or in
// its own lines of the page before. The walk goes on past it, and the
// change is recorded under the unlogged run's stamp.
TEST_F(CatchUp, ARecordThatLeavesAnUnseenChangeOfTheSameSizeIsWalkedPast) {
  const struct {
    std::map<int, std::string> quiet, told;
  } cases[] = {
      {{{5, "LINE"}}, {{2000, "XXXX"}}},                     // before the hunk
      {{{2900, "LINE"}}, {{2000, "XXXX"}}},                  // after it
      {{{1800, "LINE"}}, {{1000, "XXXX"}, {2500, "XXXX"}}},  // between two
      {{{2000, "LINE"}}, {{2000, "XXXX"}}},                  // in the record's line before
      {{{1, "LINE"}, {3000, "LINE"}}, {{1500, "XXXX"}}},     // the first and last lines
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(".pagewatch");
    ::unlink("diff/p_diff");
    sandbox_.write("results/p", changedPage({}));
    catchUp({"p"});
    std::map<int, std::string> both = c.told;
    both.insert(c.quiet.begin(), c.quiet.end());
    const std::string quiet = run("p", changedPage(c.quiet), Logged::Nothing);
    run("p", changedPage(both), Logged::Diff);
    catchUp({"p"});
    const std::string log = companionLog("p");
    const std::vector<std::string_view> records = records::recordsIn(log);
    const std::string what = std::to_string(c.quiet.begin()->first);
    ASSERT_EQ(records.size(), 1U) << what;
    EXPECT_EQ(records::stampOfRecord(records[0]), quiet) << what;
    EXPECT_EQ(rebuiltFromBoth("p"), changedPage({})) << what;
  }
}

// Neither the file's size nor its time tells a page from the one last
// seen: a different page of the same size and time is recorded. A link
// that is still the snapshot's own file (no new snapshot since) records
// nothing, whatever pagewatch's log holds.
TEST_F(CatchUp, OnlyTheSnapshotsOwnFileIsTakenUnchanged) {
  sandbox_.write("results/p", changedPage({}));
  catchUp({"p"});
  append("diff/p_diff", records::separatorLine(records::timestamp(++clock_)));
  catchUp({"p"});
  EXPECT_TRUE(linked("p"));
  EXPECT_FALSE(sandbox_.exists(".pagewatch/log/page-p"));

  struct stat seen;
  ASSERT_EQ(::stat(workdir::lastSeenPath("p").c_str(), &seen), 0);
  const std::string stamp = run("p", changedPage({{1500, "LINE"}}), Logged::Nothing);
  const struct timespec times[2] = {seen.st_atim, seen.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, workdir::snapshotPath("p").c_str(), times, 0), 0);
  catchUp({"p"});
  EXPECT_EQ(companionLog("p"), records::separatorLine(stamp) + "1500c1500\n< LINE 1500\n---\n> line 1500\n");
  EXPECT_TRUE(linked("p"));
}

TEST_F(CatchUp, SameBytesInANewFileMoveTheLinkAndWriteNothing) {
  sandbox_.write("results/p", "same\n");
  catchUp({"p"});
  run("p", "same\n", Logged::Nothing);
  EXPECT_FALSE(linked("p"));
  catchUp({"p"});
  EXPECT_TRUE(linked("p"));
  EXPECT_FALSE(sandbox_.exists(".pagewatch/log/page-p"));
}

// A call killed after its append, or in the middle of it, leaves the record
// whole or cut short: the next call completes it, once.
TEST_F(CatchUp, ARecordAlreadyWrittenWholeOrInPartIsNotWrittenTwice) {
  sandbox_.write("results/p", lines(1, 10));
  catchUp({"p"});
  const std::string earlier = records::separatorLine(records::timestamp(clock_ - 100)) + "1c1\n< x\n---\n> y\n";
  run("p", lines(1, 10, "new"), Logged::Nothing);
  const std::string seen = testing_support::readText(workdir::lastSeenPath("p"));
  catchUp({"p"});
  const std::string record = companionLog("p");
  ASSERT_FALSE(record.empty());
  catchUp({"p"});
  EXPECT_EQ(companionLog("p"), record) << "a second call wrote again";
  for (const size_t cut :
       {size_t{0}, size_t{1}, size_t{40}, records::SeparatorLead * 2 + 2, record.size() - 1, record.size()}) {
    testing_support::writeText(workdir::companionLogPath("p"), earlier + record.substr(0, cut));
    ::unlink(workdir::lastSeenPath("p").c_str());  // the link had not moved yet
    testing_support::writeText(workdir::lastSeenPath("p"), seen);
    catchUp({"p"});
    EXPECT_EQ(companionLog("p"), earlier + record) << cut;
    EXPECT_TRUE(linked("p"));
  }
}

// a/x and b/x share diff/x_diff, one record each a run in list order; a
// name twice is one page, with both of its records in each run; an empty
// name stores no page.
TEST_F(CatchUp, SharedLogsNamesTwiceAndOddNames) {
  sandbox_.mkdir("results/a");
  sandbox_.mkdir("results/b");
  const std::vector<std::string> names = {"a/x", "twice", "b/x", "twice", ""};
  sandbox_.write("results/a/x", lines(1, 10));
  sandbox_.write("results/b/x", lines(1, 10));
  sandbox_.write("results/twice", lines(1, 10));
  catchUp(names);
  // One run, one stamp: the records are told apart by their places.
  const std::string stamp = records::timestamp(++clock_);
  runAt("a/x", lines(1, 10, "a"), Logged::Nothing, stamp);
  runAt("twice", lines(1, 10, "t"), Logged::Nothing, stamp);
  runAt("b/x", lines(1, 11), Logged::Diff, stamp);
  runAt("twice", lines(1, 11, "t"), Logged::Diff, stamp);
  catchUp(names);
  EXPECT_EQ(rebuiltFromBoth("a/x", {0}), lines(1, 10));
  EXPECT_EQ(rebuiltFromBoth("b/x", {1}), lines(1, 10));
  EXPECT_FALSE(sandbox_.exists(".pagewatch/log/page-b_2Fx"));
  EXPECT_EQ(rebuiltFromBoth("twice"), lines(1, 10));
  EXPECT_EQ(records::recordsIn(companionLog("twice")).size(), 1U);
  EXPECT_EQ(sandbox_.listing(".pagewatch/seen"), (std::set<std::string>{"page-a_2Fx", "page-b_2Fx", "page-twice"}));
}

// A page no longer watched loses its link, not its log; what a killed call
// left beside the links goes too.
TEST_F(CatchUp, APageGoneFromTheListLosesItsLink) {
  sandbox_.write("results/a", "a\n");
  sandbox_.write("results/b", "b\n");
  catchUp({"a", "b"});
  run("b", "b2\n", Logged::Nothing);
  catchUp({"a", "b"});
  sandbox_.write(".pagewatch/seen/page-a.new", "left by a kill");
  catchUp({"a"});
  EXPECT_EQ(sandbox_.listing(".pagewatch/seen"), std::set<std::string>{"page-a"});
  EXPECT_TRUE(sandbox_.exists(".pagewatch/log/page-b"));
}

// A page that cannot be caught up says why and keeps its link, so that the
// next call tries again; the others go on.
TEST_F(CatchUp, AFailureKeepsThePageAsLastSeenAndTheOthersGoOn) {
  sandbox_.write("results/a", "a\n");
  sandbox_.write("results/b", "b\n");
  catchUp({"a", "b"});
  run("a", "a2\n", Logged::Nothing);
  run("b", "b2\n", Logged::Nothing);
  sandbox_.mkdir(".pagewatch/log/page-a");
  CatchUpResult result = pagewatch::catchup::catchUp(list({"a", "b"}));
  EXPECT_EQ(result.messages, "cannot read ./.pagewatch/log/page-a: Is a directory\n");
  EXPECT_FALSE(result.complete);
  EXPECT_FALSE(linked("a"));
  EXPECT_TRUE(linked("b"));

  ::rmdir(".pagewatch/log/page-a");
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", "/nonexistent", 1);
  result = pagewatch::catchup::catchUp(list({"a", "b"}));
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(result.messages, "cannot compare ./results/a with ./.pagewatch/seen/page-a: diff gave nothing\n");
  EXPECT_FALSE(linked("a"));
  catchUp({"a", "b"});
  EXPECT_TRUE(linked("a"));
}

// Pages are caught up side by side: what each failure says comes in list
// order, and every other page moves on, the first (whose diff takes
// longest) with its change recorded.
TEST_F(CatchUp, FailuresOfManyPagesAreToldInListOrder) {
  const std::vector<std::string> names = {"big", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11"};
  for (const std::string& name : names) sandbox_.write("results/" + name, name + "\n");
  catchUp(names);
  run("big", lines(1, 200000), Logged::Nothing);
  std::string expected;
  for (size_t i = 1; i < names.size(); ++i) {
    run(names[i], names[i] + " now\n", Logged::Nothing);
    if (i % 3 != 1) continue;
    sandbox_.mkdir(".pagewatch/log/page-" + names[i]);
    expected += "cannot read ./.pagewatch/log/page-" + names[i] + ": Is a directory\n";
  }
  const CatchUpResult result = pagewatch::catchup::catchUp(list(names));
  EXPECT_EQ(result.messages, expected);
  EXPECT_FALSE(result.complete);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(linked(names[i]), i % 3 != 1) << names[i];
  EXPECT_EQ(rebuiltFromBoth("big"), "big\n");
}

// Where the state is on another file system than results/, the page as
// last seen is a copy.
TEST_F(CatchUp, OnAnotherFileSystemThePageAsLastSeenIsACopy) {
  struct stat here, shm;
  if (::stat(".", &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no writable /dev/shm on another file system than " << sandbox_.path("");
  const std::string elsewhere = "/dev/shm/pagewatch-catchup-" + std::to_string(::getpid());
  std::filesystem::remove_all(elsewhere);
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  std::filesystem::create_directory_symlink(elsewhere, ".pagewatch");
  sandbox_.write("results/p", lines(1, 5));
  catchUp({"p"});
  run("p", lines(1, 5, "x"), Logged::Nothing);
  catchUp({"p"});
  EXPECT_EQ(testing_support::readText(workdir::lastSeenPath("p")), lines(1, 5, "x"));
  EXPECT_EQ(rebuiltFromBoth("p"), lines(1, 5));
  std::filesystem::remove_all(elsewhere);
}

}  // namespace
}  // namespace pagewatch::catchup
