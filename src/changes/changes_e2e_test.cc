// SPDX-License-Identifier: MIT
// pagewatch-changes end to end: the real binaries, pagewatch's report piped
// into pagewatch-changes as in a crontab, in fresh working directories.
#include <cstdlib>
#include <sys/wait.h>

#include <map>

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace {

using testing_support::readText;
using testing_support::RunOutcome;
using testing_support::Sandbox;
using testing_support::TempDir;

const std::string Changes = PAGEWATCH_CHANGES_BINARY;

// Runs command through sh in the sandbox, standard input from input.
RunOutcome shell(const Sandbox& sandbox, const std::string& command, const std::string& input = "") {
  // The redirected files live in a directory of their own, so they never appear among the
  // sandbox's files.
  TempDir io;
  testing_support::writeText(io / "in", input);
  // The braces make the redirections cover the whole command, pipelines included, and sh needs the
  // ";" before the closing one. Single quotes allow spaces in the paths, but a path holding a
  // single quote would break the line.
  const std::string line = "cd '" + sandbox.path("") + "' && { " + command + "; } <'" + (io / "in") + "' >'" +
                           (io / "out") + "' 2>'" + (io / "err") + "'";
  const int status = std::system(line.c_str());
  // A shell that did not exit normally yields -1, which no expected status equals.
  return {readText(io / "out"), readText(io / "err"), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

RunOutcome pipeline(const Sandbox& sandbox) {
  // sh returns the status of a pipeline's last command, so the tests see the exit status of
  // pagewatch-changes, not that of pagewatch.
  return shell(sandbox, std::string("'") + PAGEWATCH_BINARY + "' | '" + Changes + "'");
}

using Pages = std::map<std::string, std::string>;

// Writes the files that the watch list's commands print, then runs pagewatch.
void runWith(const Sandbox& sandbox, const Pages& pages) {
  for (const auto& [file, text] : pages) sandbox.write(file, text);
  sandbox.run();
}

// The same, with the report piped into pagewatch-changes.
RunOutcome changesWith(const Sandbox& sandbox, const Pages& pages) {
  for (const auto& [file, text] : pages) sandbox.write(file, text);
  return pipeline(sandbox);
}

RunOutcome changesOf(const Sandbox& sandbox, const std::string& report) {
  return shell(sandbox, "'" + Changes + "'", report);
}

// The log's last record, found the plain way.
std::string newestRecord(const std::string& log) {
  // The leading "\n" ties the match to a line start. A log with a single record has none before
  // its separator, so the whole log is returned. This holds only while no test page prints such a
  // line itself.
  const size_t at = log.rfind("\n" + std::string(33, '_') + " ");
  return at == std::string::npos ? log : log.substr(at + 1);
}

TEST(Changes, NoChangeGivesNoOutputAtAll) {
  Sandbox sandbox;
  sandbox.watch("news\nseq 1 3000\n");  // large enough to score 100
  for (int run = 0; run < 2; ++run) {
    const RunOutcome outcome = pipeline(sandbox);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
  // pagewatch run alone still reports the page with 100, so the silence above comes from filtering
  // and not from an empty report.
  EXPECT_EQ(sandbox.run().out, "./results/news: 100\n\n");
}

TEST(Changes, AChangedPageShowsItsLineAndOnlyItsNewestRecord) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  // Two earlier versions give the log an older change record, which the last run must leave out.
  runWith(sandbox, {{"page", "first"}});
  runWith(sandbox, {{"page", "second"}});
  const RunOutcome outcome = changesWith(sandbox, {{"page", "third"}});
  const std::string log = sandbox.read("diff/p_diff");
  EXPECT_EQ(outcome.out, "./results/p: 0\n" + newestRecord(log));
  // diff gets the new snapshot as its first file, so "<" marks the new text and ">" the old.
  EXPECT_NE(outcome.out.find("< third\n"), std::string::npos);
  // The older record has "< second" directly before "---", while the newest has "> second" after
  // it, so this text can come only from the older one.
  EXPECT_EQ(outcome.out.find("second\n---"), std::string::npos) << "the older record is not shown";
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST(Changes, TwoChangedPagesAroundAnUnchangedOne) {
  Sandbox sandbox;
  // The middle page prints the same text each time and must leave no trace between the two changed
  // ones.
  sandbox.watch("a\ncat a\nbig\nseq 1 3000\nb\ncat b\n");
  runWith(sandbox, {{"a", "a1"}, {"b", "b1"}});
  const RunOutcome outcome = changesWith(sandbox, {{"a", "a2"}, {"b", "b2"}});
  EXPECT_EQ(outcome.out, "./results/a: 0\n" + newestRecord(sandbox.read("diff/a_diff")) + "./results/b: 0\n" +
                             newestRecord(sandbox.read("diff/b_diff")));
  EXPECT_EQ(outcome.status, 0);
}

TEST(Changes, OnlyScoresBelowNinetyAreNamed) {
  const std::string fixtures = PAGEWATCH_FIXTURES;
  const struct {
    const char* edited;
    bool named;
  } cases[] = {{"page-scores-90.txt", false}, {"page-scores-88.txt", true}};
  // The two fixtures lie on either side of the limit: a score of exactly 90 is left out, 88 is
  // shown. Each case gets a fresh sandbox, so one edit is never compared with the other.
  for (const auto& c : cases) {
    Sandbox sandbox;
    sandbox.watch("p\ncat page\n");
    runWith(sandbox, {{"page", readText(fixtures + "/page.txt")}});
    const RunOutcome outcome = changesWith(sandbox, {{"page", readText(fixtures + "/" + c.edited)}});
    EXPECT_EQ(outcome.out, c.named ? "./results/p: 88\n" + newestRecord(sandbox.read("diff/p_diff")) : "")
        << c.edited;
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST(Changes, NamesWithSpacesSlashesColonsAndCarriageReturns) {
  Sandbox sandbox;
  sandbox.mkdir("results/sub dir");
  // The second name holds ": ", so only a split at the last one finds its score. The "\r" before
  // the third name's line end is part of that name and shows up in the report and in the log's
  // file name.
  sandbox.watch("my page\ncat p1\nsub dir/a: b\ncat p2\nlast\r\ncat p3\n");
  runWith(sandbox, {{"p1", "p1 v1"}, {"p2", "p2 v1"}, {"p3", "p3 v1"}});
  runWith(sandbox, {{"p1", "p1 v2"}, {"p2", "p2 v2"}, {"p3", "p3 v2"}});
  const RunOutcome outcome = changesWith(sandbox, {{"p1", "p1 v3"}, {"p2", "p2 v3"}, {"p3", "p3 v3"}});
  // A log is named after what follows the last slash, so "sub dir/a: b" logs to "a: b_diff"
  // without its directory.
  EXPECT_EQ(outcome.out, "./results/my page: 0\n" + newestRecord(sandbox.read("diff/my page_diff")) +
                             "./results/sub dir/a: b: 0\n" + newestRecord(sandbox.read("diff/a: b_diff")) +
                             "./results/last\r: 0\n" + newestRecord(sandbox.read("diff/last\r_diff")));
  EXPECT_NE(outcome.out.find("< p2 v3"), std::string::npos);
  EXPECT_EQ(outcome.status, 0);
}

// a/x and b/x write one log; each line shows the record of its own page.
TEST(Changes, PagesSharingALogEachShowTheirOwnRecord) {
  Sandbox sandbox;
  sandbox.mkdir("results/a");
  sandbox.mkdir("results/b");
  sandbox.watch("a/x\ncat pa\nb/x\ncat pb\n");
  runWith(sandbox, {{"pa", "a old"}, {"pb", "b old"}});
  const RunOutcome outcome = changesWith(sandbox, {{"pa", "a new"}, {"pb", "b new"}});
  const std::string log = sandbox.read("diff/x_diff");
  // Cutting the last record off the log makes the one before it the newest, so the same helper
  // finds both.
  const std::string second = newestRecord(log), first = newestRecord(log.substr(0, log.size() - second.size()));
  EXPECT_EQ(outcome.out, "./results/a/x: 0\n" + first + "./results/b/x: 0\n" + second);
  // Comparing with the log alone would not show which page a record belongs to; the new text of
  // each page does.
  EXPECT_NE(first.find("< a new"), std::string::npos);
  EXPECT_NE(second.find("< b new"), std::string::npos);
}

TEST(Changes, AMissingChangeLogIsReportedAndTheOthersAreShown) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  runWith(sandbox, {{"page", "one"}});
  // This log exists but is empty, and no watched page writes to it, which sets it apart from the
  // log of "gone" that was never made.
  runWith(sandbox, {{"page", "two"}, {"diff/empty_diff", ""}});
  // The report is written by hand, as only this way can it name pages that have no record.
  const RunOutcome outcome = changesOf(sandbox, "./results/gone: 5\n./results/p: 0\n./results/empty: 1\n\n");
  // The report lines of the two failing pages are still printed, without a record, and the page
  // between them is shown in full.
  EXPECT_EQ(outcome.out, "./results/gone: 5\n./results/p: 0\n" + newestRecord(sandbox.read("diff/p_diff")) +
                             "./results/empty: 1\n");
  EXPECT_EQ(outcome.err,
            "pagewatch-changes: ./results/gone: cannot read ./diff/gone_diff: No such file or directory\n"
            "pagewatch-changes: ./results/empty: ./diff/empty_diff holds no record of this run\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST(Changes, LinesThatAreNotReportLinesGoToStandardErrorUnchanged) {
  Sandbox sandbox;
  // The line scoring 95 is valid and stays silent. The empty line in the middle is passed on, as
  // only one at the very end is dropped, and the last line keeps its missing "\n".
  const RunOutcome outcome = changesOf(sandbox, "panic: nothing\n./results/p: 95\n\n./results/q: x\nno end");
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "panic: nothing\n\n./results/q: x\nno end");
  EXPECT_EQ(outcome.status, 1);
  // An empty report, one with only the closing line and one with only an unchanged page all count
  // as success.
  for (const char* report : {"", "\n", "./results/p: 95\n\n"}) {
    const RunOutcome quiet = changesOf(sandbox, report);
    EXPECT_EQ(quiet.out + quiet.err, "") << report;
    EXPECT_EQ(quiet.status, 0);
  }
}

}  // namespace
