// SPDX-License-Identifier: MIT
// pagewatch-changes --raw end to end: the real binaries, pagewatch's report
// piped into pagewatch-changes as in a crontab, in fresh working
// directories. --raw is the output of the first pagewatch-changes, byte for
// byte: each report line below 90 and the page's newest record as logged.
#include <gtest/gtest.h>

#include "support/changes_pipe.h"

namespace {

using testing_support::newestRecord;
using testing_support::readText;
using testing_support::RunOutcome;
using testing_support::Sandbox;

// Runs pagewatch on the given pages first and pipes its report on, so each call also moves the
// sandbox's snapshots and logs forward by one run.
RunOutcome rawChangesWith(const Sandbox& sandbox, const testing_support::Pages& pages) {
  return testing_support::changesWith(sandbox, pages, "--raw");
}

// Takes the report as text and runs no pagewatch, so a test can feed lines that a real run would
// not give; the logs stay as earlier runs left them.
RunOutcome rawChangesOf(const Sandbox& sandbox, const std::string& report) {
  return testing_support::changesOf(sandbox, report, "--raw");
}

TEST(ChangesRaw, AChangedPageShowsItsLineAndOnlyItsNewestRecord) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  // Three runs leave two records: first to second, then second to third. With fewer, the log would
  // have no older record to leave out.
  testing_support::runWith(sandbox, {{"page", "first"}});
  testing_support::runWith(sandbox, {{"page", "second"}});
  const RunOutcome outcome = rawChangesWith(sandbox, {{"page", "third"}});
  const std::string log = sandbox.read("diff/p_diff");
  EXPECT_EQ(outcome.out, "./results/p: 0\n" + newestRecord(log));
  // A record has the new text on diff's < side, so the page's latest content is looked for there.
  EXPECT_NE(outcome.out.find("< third\n"), std::string::npos);
  EXPECT_EQ(outcome.out.find("second\n---"), std::string::npos) << "the older record is not shown";
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST(ChangesRaw, TwoChangedPagesAroundAnUnchangedOne) {
  Sandbox sandbox;
  // seq prints the same 3000 lines in both runs, so big scores 100 and must leave nothing between
  // the records of a and b.
  sandbox.watch("a\ncat a\nbig\nseq 1 3000\nb\ncat b\n");
  testing_support::runWith(sandbox, {{"a", "a1"}, {"b", "b1"}});
  const RunOutcome outcome = rawChangesWith(sandbox, {{"a", "a2"}, {"b", "b2"}});
  EXPECT_EQ(outcome.out, "./results/a: 0\n" + newestRecord(sandbox.read("diff/a_diff")) + "./results/b: 0\n" +
                             newestRecord(sandbox.read("diff/b_diff")));
  EXPECT_EQ(outcome.status, 0);
}

TEST(ChangesRaw, OnlyScoresBelowNinetyAreNamed) {
  const std::string fixtures = PAGEWATCH_FIXTURES;
  // The two cases sit on either side of the limit: 90 itself is not named, 88 is.
  const struct {
    const char* edited;
    bool named;
  } cases[] = {{"page-scores-90.txt", false}, {"page-scores-88.txt", true}};
  for (const auto& c : cases) {
    // A fresh sandbox for each case, so that each edit is scored against page.txt and not against
    // the edit before it.
    Sandbox sandbox;
    sandbox.watch("p\ncat page\n");
    testing_support::runWith(sandbox, {{"page", readText(fixtures + "/page.txt")}});
    const RunOutcome outcome = rawChangesWith(sandbox, {{"page", readText(fixtures + "/" + c.edited)}});
    EXPECT_EQ(outcome.out, c.named ? "./results/p: 88\n" + newestRecord(sandbox.read("diff/p_diff")) : "") << c.edited;
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST(ChangesRaw, NamesWithSpacesSlashesColonsAndCarriageReturns) {
  Sandbox sandbox;
  sandbox.mkdir("results/sub dir");
  // The name "a: b" holds the separator of a report line: in "./results/sub dir/a: b: 0" only the
  // last colon comes before the score.
  sandbox.watch("my page\ncat p1\nsub dir/a: b\ncat p2\nlast\r\ncat p3\n");
  testing_support::runWith(sandbox, {{"p1", "p1 v1"}, {"p2", "p2 v1"}, {"p3", "p3 v1"}});
  testing_support::runWith(sandbox, {{"p1", "p1 v2"}, {"p2", "p2 v2"}, {"p3", "p3 v2"}});
  const RunOutcome outcome = rawChangesWith(sandbox, {{"p1", "p1 v3"}, {"p2", "p2 v3"}, {"p3", "p3 v3"}});
  // A log is named after the part behind the last slash, so "sub dir/a: b" logs to "diff/a:
  // b_diff". The carriage return stays in both the report line and the log's name.
  EXPECT_EQ(outcome.out, "./results/my page: 0\n" + newestRecord(sandbox.read("diff/my page_diff")) +
                             "./results/sub dir/a: b: 0\n" + newestRecord(sandbox.read("diff/a: b_diff")) +
                             "./results/last\r: 0\n" + newestRecord(sandbox.read("diff/last\r_diff")));
  EXPECT_NE(outcome.out.find("< p2 v3"), std::string::npos);
  EXPECT_EQ(outcome.status, 0);
}

// a/x and b/x write one log; each line shows the record of its own page.
TEST(ChangesRaw, PagesSharingALogEachShowTheirOwnRecord) {
  Sandbox sandbox;
  sandbox.mkdir("results/a");
  sandbox.mkdir("results/b");
  sandbox.watch("a/x\ncat pa\nb/x\ncat pb\n");
  testing_support::runWith(sandbox, {{"pa", "a old"}, {"pb", "b old"}});
  const RunOutcome outcome = rawChangesWith(sandbox, {{"pa", "a new"}, {"pb", "b new"}});
  const std::string log = sandbox.read("diff/x_diff");
  // One run appends a/x's record, then b/x's. The newest is therefore b/x's, and with it cut off
  // the end, the newest of what remains is a/x's. second must be declared first, as first uses its
  // size.
  const std::string second = newestRecord(log), first = newestRecord(log.substr(0, log.size() - second.size()));
  EXPECT_EQ(outcome.out, "./results/a/x: 0\n" + first + "./results/b/x: 0\n" + second);
  EXPECT_NE(first.find("< a new"), std::string::npos);
  EXPECT_NE(second.find("< b new"), std::string::npos);
}

TEST(ChangesRaw, AMissingChangeLogIsReportedAndTheOthersAreShown) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  testing_support::runWith(sandbox, {{"page", "one"}});
  // The second run gives p a record; the same map also puts an empty log in place for a page that
  // is not watched.
  testing_support::runWith(sandbox, {{"page", "two"}, {"diff/empty_diff", ""}});
  // One report with three cases: gone has no log, p has a record, empty has a log without one. p
  // stands between the two failures to show that the first does not stop the rest.
  const RunOutcome outcome = rawChangesOf(sandbox, "./results/gone: 5\n./results/p: 0\n./results/empty: 1\n\n");
  // A page without a record still has its report line shown, with the score as the report gave it.
  EXPECT_EQ(outcome.out,
            "./results/gone: 5\n./results/p: 0\n" + newestRecord(sandbox.read("diff/p_diff")) + "./results/empty: 1\n");
  EXPECT_EQ(outcome.err,
            "pagewatch-changes: ./results/gone: cannot read ./diff/gone_diff: No such file or directory\n"
            "pagewatch-changes: ./results/empty: ./diff/empty_diff holds no record of this run\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST(ChangesRaw, LinesThatAreNotReportLinesAreQuotedOnStandardError) {
  Sandbox sandbox;
  // The 95 is a valid line that needs no telling, so it is neither shown nor quoted. The blank
  // line is quoted because more lines follow it, and "no end" counts as a line without its
  // newline.
  const RunOutcome outcome = rawChangesOf(sandbox, "panic: nothing\n./results/p: 95\n\n./results/q: x\nno end");
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "pagewatch-changes: not a report line: panic: nothing\n"
            "pagewatch-changes: not a report line: \n"
            "pagewatch-changes: not a report line: ./results/q: x\n"
            "pagewatch-changes: not a report line: no end\n");
  EXPECT_EQ(outcome.status, 1);
  // Nothing at all, a lone blank line and a blank line closing the report are all accepted in
  // silence, with status 0.
  for (const char* report : {"", "\n", "./results/p: 95\n\n"}) {
    const RunOutcome quiet = rawChangesOf(sandbox, report);
    EXPECT_EQ(quiet.out + quiet.err, "") << report;
    EXPECT_EQ(quiet.status, 0);
  }
}

}  // namespace
