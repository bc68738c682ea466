// SPDX-License-Identifier: MIT
// The catch-up end to end: real pagewatch runs, then the real
// pagewatch-changes, which records in .pagewatch/ what pagewatch's logs do
// not hold and never touches results/ or diff/.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "records/hunks.h"
#include "records/record_reader.h"
#include "support/changes_pipe.h"
#include "support/command_output.h"

namespace {

using testing_support::outputOf;
using testing_support::readText;
using testing_support::RunOutcome;
using testing_support::Sandbox;

// What pagewatch keeps and the pages it reads: everything but the
// companions' state.
std::map<std::string, std::string> pagewatchFiles(const Sandbox& sandbox) {
  std::map<std::string, std::string> files = testing_support::tree(sandbox);
  std::erase_if(files, [](const auto& file) { return file.first.starts_with(".pagewatch"); });
  return files;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_ino == second.st_ino;
}

std::string separatorLine(const std::string& stamp) {
  return std::string(33, '_') + " " + stamp + " " + std::string(34, '_') + "\n";
}

// The stamp of a log's newest record.
std::string newestStamp(const std::string& log) {
  const std::string record = testing_support::newestRecord(log);
  return record.substr(34, record.find('\n') - 34 - 35);
}

// diff -a from the snapshot now to the one before, as the companions log it.
std::string hostDiff(const Sandbox& sandbox, const std::string& now, const std::string& before) {
  testing_support::TempDir dir;
  testing_support::writeText(dir / "before", before);
  return outputOf("diff -a '" + sandbox.path(now) + "' '" + (dir / "before") + "'");
}

// A change that scores 90 logs a separator alone: the companions record it
// under that record's stamp, in the direction of pagewatch's diffs; a change
// that pagewatch logged gets no record. In a pipe, pagewatch-changes waits
// for the run's report before it takes the run's lock.
TEST(CatchUp, PagewatchThenChangesRecordsWhatNoDiffHoldsAndLeavesPagewatchsFilesAlone) {
  const std::string fixtures = PAGEWATCH_FIXTURES;
  Sandbox sandbox;
  sandbox.watch("ninety\ncat page\nsmall\ncat small\n");
  sandbox.write("page", readText(fixtures + "/page.txt"));
  sandbox.write("small", "<p>one</p>");
  ASSERT_EQ(testing_support::shell(sandbox, "timeout 20 sh -c \"'" + std::string(PAGEWATCH_BINARY) + "' | '" +
                                                PAGEWATCH_CHANGES_BINARY + "'\"")
                .status,
            0);
  const std::string before = sandbox.read("results/ninety");
  sandbox.write("page", readText(fixtures + "/page-scores-90.txt"));
  sandbox.write("small", "<p>two</p>");
  const RunOutcome run = sandbox.run();
  ASSERT_EQ(run.out, "./results/ninety: 90\n./results/small: 0\n\n");
  const auto pagewatchMade = pagewatchFiles(sandbox);
  const RunOutcome changes = testing_support::changesOf(sandbox, run.out);
  EXPECT_EQ(changes.err, "");
  EXPECT_EQ(changes.status, 0);
  EXPECT_EQ(pagewatchFiles(sandbox), pagewatchMade);
  const std::string record =
      separatorLine(newestStamp(sandbox.read("diff/ninety_diff"))) + hostDiff(sandbox, "results/ninety", before);
  EXPECT_EQ(sandbox.read(".pagewatch/log/page-ninety"), record);
  EXPECT_FALSE(sandbox.exists(".pagewatch/log/page-small"));
  for (const std::string name : {"ninety", "small"})
    EXPECT_TRUE(sameFile(sandbox.path(".pagewatch/seen/page-" + name), sandbox.path("results/" + name))) << name;
  EXPECT_EQ(testing_support::changesOf(sandbox, run.out).out, changes.out) << "a second call differs";
  EXPECT_EQ(sandbox.read(".pagewatch/log/page-ninety"), record);
}

// A call killed at any moment of a large catch-up, then another: the record
// is there once, whole, and the page as last seen has moved on.
TEST(CatchUp, AKilledCallLosesNoChangeAndTheNextWritesNoneTwice) {
  Sandbox sandbox;
  sandbox.watch("big\ncat big\n");
  // A NUL byte: pagewatch's record is diff's one line for binary files.
  sandbox.write("big", outputOf("printf '<p>\\000</p>\\n'; seq 1 300000 | sed 's/^/<p>/'"));
  ASSERT_EQ(testing_support::pipeline(sandbox).status, 0);
  const std::string before = sandbox.read("results/big");
  sandbox.write("big", outputOf("printf '<p>\\000</p>\\n'; seq 1 300000 | sed 's/^/<p>x/'"));
  const RunOutcome run = sandbox.run();
  ASSERT_NE(sandbox.read("diff/big_diff").find("Binary files"), std::string::npos);
  sandbox.write("report", run.out);
  ASSERT_EQ(::rename(sandbox.path(".pagewatch").c_str(), sandbox.path("state").c_str()), 0);
  const std::string record =
      separatorLine(newestStamp(sandbox.read("diff/big_diff"))) + hostDiff(sandbox, "results/big", before);
  for (const std::string delay : {"0", "0.01", "0.03", "0.06", "0.1", "0.15", "0.2", "0.25", "0.3", "0.5"}) {
    outputOf("cd '" + sandbox.path("") + "' && rm -rf .pagewatch && cp -a state .pagewatch");
    const std::string call = std::string("'") + PAGEWATCH_CHANGES_BINARY + "' <report >/dev/null 2>&1";
    testing_support::shell(sandbox, call + " & sleep " + delay + "; kill -9 $! 2>/dev/null; wait");
    const RunOutcome again = testing_support::changesOf(sandbox, run.out, "--raw");
    EXPECT_EQ(again.err, "") << delay;
    EXPECT_EQ(sandbox.read(".pagewatch/log/page-big"), record) << delay;
    EXPECT_TRUE(sameFile(sandbox.path(".pagewatch/seen/page-big"), sandbox.path("results/big"))) << delay;
    EXPECT_EQ(sandbox.listing(".pagewatch/seen"), std::set<std::string>{"page-big"}) << delay;
  }
}

// The page before of a page now and a record of its change.
std::string pageBefore(const std::string& now, std::string_view record) {
  const auto hunks = pagewatch::records::parseNormalDiff(pagewatch::records::diffOfRecord(record));
  if (!hunks || hunks->empty()) return "(a record without hunks)";
  const auto before = pagewatch::records::rebuildBefore(pagewatch::records::splitLines(now), *hunks);
  return before.mismatch ? "(" + *before.mismatch + ")" : pagewatch::records::joinLines(before.before);
}

// A call killed after its append, before its link moved, then a run, then
// a call: the run's change is told from the page the killed call recorded,
// not from the page the link still names, so the companions' log turns the
// page now into the page as first seen, record by record, each once.
TEST(CatchUp, ACallKilledBeforeItsLinkMovedAndARunAfterItLeaveOneChain) {
  Sandbox sandbox;
  sandbox.watch("big\ncat big\n");
  const std::string marked = "awk '{print ($1 > 5000 && $1 <= 5400 ? \"<p>x\" : \"<p>\") $1}'";
  sandbox.write("big", outputOf("seq 1 20000 | sed 's/^/<p>/'"));
  ASSERT_EQ(testing_support::pipeline(sandbox).status, 0);
  const std::string first = sandbox.read("results/big");
  sandbox.write("big", outputOf("seq 1 20000 | " + marked));
  const RunOutcome bigChange = sandbox.run();
  ASSERT_EQ(bigChange.out, "./results/big: 94\n\n");
  const std::string second = sandbox.read("results/big");
  // The kill: the record appended, the link put back as it was.
  ASSERT_EQ(testing_support::shell(sandbox, "cp -a .pagewatch/seen/page-big seen").status, 0);
  ASSERT_EQ(testing_support::changesOf(sandbox, bigChange.out).status, 0);
  ASSERT_EQ(testing_support::shell(sandbox, "mv seen .pagewatch/seen/page-big").status, 0);
  sandbox.write("big", outputOf("seq 1 20000 | " + marked + " | sed 's/^<p>10001$/<p>y10001/'"));
  const RunOutcome oneLine = sandbox.run();
  ASSERT_EQ(oneLine.out, "./results/big: 99\n\n");
  const RunOutcome call = testing_support::changesOf(sandbox, oneLine.out);
  EXPECT_EQ(call.err, "");
  EXPECT_EQ(call.status, 0);
  const std::string log = sandbox.read(".pagewatch/log/page-big");
  const std::vector<std::string_view> records = pagewatch::records::recordsIn(log);
  ASSERT_EQ(records.size(), 2U) << log;
  EXPECT_EQ(pageBefore(sandbox.read("results/big"), records[1]), second);
  EXPECT_EQ(pageBefore(second, records[0]), first);
  EXPECT_NE(call.out.find("\n-10001\n+y10001\n"), std::string::npos) << call.out;
  EXPECT_TRUE(sameFile(sandbox.path(".pagewatch/seen/page-big"), sandbox.path("results/big")));
}

}  // namespace
