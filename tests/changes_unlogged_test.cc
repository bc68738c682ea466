// SPDX-License-Identifier: MIT
// pagewatch-changes end to end on changes that pagewatch's record of the run
// does not hold (a score of 90 or more, a binary page): the companions' log
// of the page is written here as their catch-up writes it, a record stamped
// as pagewatch's record of the run holding the output of diff -a NEW BEFORE.
#include <gtest/gtest.h>

#include "support/changes_pipe.h"
#include "support/command_output.h"
#include "workdir/paths.h"

namespace {

using testing_support::changesOf;
using testing_support::hostUnified;
using testing_support::newestRecord;
using testing_support::outputOf;
using testing_support::RunOutcome;
using testing_support::runWith;
using testing_support::Sandbox;
using testing_support::shell;
using testing_support::TempDir;

const std::string Fixtures = PAGEWATCH_FIXTURES;

std::string separator(const std::string& stamp) {
  return std::string(33, '_') + " " + stamp + " " + std::string(34, '_') + "\n";
}

std::string stampOf(const std::string& record) { return record.substr(34, record.find('\n') - 34 - 35); }

std::string companionLog(const std::string& name) {
  return std::string(pagewatch::workdir::companionLogPath(name)).substr(2);
}

// A companions' record stamped stamp that turns the snapshot now into before.
std::string companionRecord(const Sandbox& sandbox, const std::string& name, const std::string& before,
                            const std::string& stamp) {
  TempDir dir;
  testing_support::writeText(dir / "before", before);
  return separator(stamp) + outputOf("diff -a '" + sandbox.path("results/" + name) + "' '" + (dir / "before") + "'");
}

void writeCompanionLog(const Sandbox& sandbox, const std::string& name, const std::string& log) {
  sandbox.mkdir(".pagewatch");
  sandbox.mkdir(".pagewatch/log");
  sandbox.write(companionLog(name), log);
}

// A page whose change scores 90: its record is a separator alone.
struct HighScore {
  Sandbox sandbox;
  std::string before, report, stamp;
  HighScore() {
    sandbox.watch("p\ncat page\n");
    runWith(sandbox, {{"page", testing_support::readText(Fixtures + "/page.txt")}});
    before = sandbox.read("results/p");
    report = runWith(sandbox, {{"page", testing_support::readText(Fixtures + "/page-scores-90.txt")}}).out;
    const std::string record = newestRecord(sandbox.read("diff/p_diff"));
    stamp = stampOf(record);
    EXPECT_EQ(report, "./results/p: 90\n\n");
    EXPECT_EQ(record, separator(stamp));
  }
  std::string record() const { return companionRecord(sandbox, "p", before, stamp); }
};

TEST(UnloggedChanges, AChangeScoring90IsShownFromTheCompanionsRecordLikeALoggedOne) {
  HighScore page;
  writeCompanionLog(page.sandbox, "p", page.record());
  const std::string unified = hostUnified("p", page.before, page.sandbox.read("results/p"));
  ASSERT_NE(unified, "");
  const RunOutcome text = changesOf(page.sandbox, page.report);
  EXPECT_EQ(text.out, "p: changed, score 90, " + page.stamp + "\n" + unified);
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(changesOf(page.sandbox, page.report).out, text.out);  // nothing read is changed

  const RunOutcome cut = changesOf(page.sandbox, page.report, "--max-lines 3");
  const size_t total = static_cast<size_t>(std::count(unified.begin(), unified.end(), '\n'));
  EXPECT_TRUE(cut.out.ends_with("\n... " + std::to_string(total - 3) +
                                " more lines left out; the whole record is in ./" + companionLog("p") + "\n"))
      << cut.out;

  TempDir io;
  const RunOutcome json = changesOf(page.sandbox, page.report, "--json");
  testing_support::writeText(io / "json", json.out);
  const RunOutcome fields = shell(page.sandbox,
                                  "jq -j '([.page, .log, .record_log, .score, .state, .time, .binary, .truncated] | "
                                  "map(tostring) | @tsv) + \"\\n\" + .diff' '" +
                                      (io / "json") + "'");
  EXPECT_EQ(fields.out,
            "p\t./diff/p_diff\t./" + companionLog("p") + "\t90\tchanged\t" + page.stamp + "\tfalse\tfalse\n" + unified);
  EXPECT_EQ(changesOf(page.sandbox, page.report, "--raw").out, "");  // as logged: nothing below 90
}

// A small page with a NUL byte scores 0, and diff logs its one line for
// binary files: the companions' record holds the lines, shown as any change.
TEST(UnloggedChanges, ABinaryPageIsShownByItsLines) {
  Sandbox sandbox;
  sandbox.watch("b\ncat page\n");
  runWith(sandbox, {{"page", std::string("<p>one\0two</p>\n<p>same</p>\n", 27)}});
  const std::string before = sandbox.read("results/b");
  const std::string report = runWith(sandbox, {{"page", std::string("<p>one\0three</p>\n<p>same</p>\n", 29)}}).out;
  const std::string logged = newestRecord(sandbox.read("diff/b_diff"));
  ASSERT_EQ(logged, separator(stampOf(logged)) + "Binary files ./results/b_new and ./results/b differ\n");
  writeCompanionLog(sandbox, "b", companionRecord(sandbox, "b", before, stampOf(logged)));

  TempDir io;
  testing_support::writeText(io / "before", before);
  std::string unified =
      outputOf("diff -a -u -L 'b before' -L 'b now' '" + (io / "before") + "' '" + sandbox.path("results/b") + "'");
  ASSERT_NE(unified.find('\0'), std::string::npos);
  const RunOutcome json = changesOf(sandbox, report, "--json");
  testing_support::writeText(io / "json", json.out);
  EXPECT_EQ(shell(sandbox, "jq -j '\"\\(.state) \\(.binary) \\(.record_log)\\n\" + .diff' '" + (io / "json") + "'").out,
            "changed false ./" + companionLog("b") + "\n" + unified);

  for (size_t at; (at = unified.find('\0')) != std::string::npos;) unified.replace(at, 1, "\xe2\x90\x80");  // ␀
  const RunOutcome text = changesOf(sandbox, report);
  EXPECT_EQ(text.out, "b: changed, score 0, " + stampOf(logged) + "\n" + unified);
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(changesOf(sandbox, report, "--raw").out, "./results/b: 0\n" + logged);
}

// Only a record of this run tells this run's change, and only where
// pagewatch's record holds no diff lines.
TEST(UnloggedChanges, ACompanionsRecordOfAnotherRunOrBesideALoggedDiffIsNotShown) {
  const std::string earlier = "2020 Jan 1 10:00:00", elsewhere = "<p>\n  elsewhere\n</p>\n";
  HighScore page;
  const std::string old = companionRecord(page.sandbox, "p", elsewhere, earlier);
  writeCompanionLog(page.sandbox, "p", old);
  EXPECT_EQ(changesOf(page.sandbox, page.report).out, "");
  writeCompanionLog(page.sandbox, "p", old + page.record());
  EXPECT_EQ(
      changesOf(page.sandbox, page.report).out,
      "p: changed, score 90, " + page.stamp + "\n" + hostUnified("p", page.before, page.sandbox.read("results/p")));

  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  runWith(sandbox, {{"page", "<p>one</p>\n"}});
  const std::string report = runWith(sandbox, {{"page", "<p>two</p>\n"}}).out;
  const std::string stamp = stampOf(newestRecord(sandbox.read("diff/p_diff")));
  const std::string asToday = changesOf(sandbox, report).out;
  ASSERT_TRUE(asToday.starts_with("p: changed, score 0, " + stamp + "\n")) << asToday;
  for (const std::string& at : {earlier, stamp}) {
    writeCompanionLog(sandbox, "p", companionRecord(sandbox, "p", elsewhere, at));
    EXPECT_EQ(changesOf(sandbox, report).out, asToday) << at;
  }
}

// A companions' log that cannot be read is named, never waited on; the page
// is then shown as its own record tells, and the other pages as ever.
TEST(UnloggedChanges, ACompanionsLogThatCannotBeReadIsNamed) {
  const struct {
    bool fifo;
    std::string reason;
  } cases[] = {{true, "not a regular file"}, {false, "Is a directory"}};
  for (const auto& c : cases) {
    HighScore page;
    page.sandbox.watch("p\ncat page\nq\ncat q\n");
    runWith(page.sandbox, {{"q", "<p>one</p>\n"}});
    const std::string report = runWith(page.sandbox, {{"q", "<p>two</p>\n"}}).out;
    const std::string others = changesOf(page.sandbox, report).out;
    ASSERT_TRUE(others.starts_with("q: changed")) << others;
    writeCompanionLog(page.sandbox, "p", "");
    if (c.fifo) page.sandbox.fifo(companionLog("p"));
    else {
      ::unlink(page.sandbox.path(companionLog("p")).c_str());
      page.sandbox.mkdir(companionLog("p"));
    }
    const RunOutcome outcome =
        shell(page.sandbox, std::string("timeout 20 '") + PAGEWATCH_CHANGES_BINARY + "'", report);
    EXPECT_EQ(outcome.err,
              "pagewatch-changes: ./results/p: cannot read ./" + companionLog("p") + ": " + c.reason + "\n");
    EXPECT_EQ(outcome.out, others);
    EXPECT_EQ(outcome.status, 1);
  }
}

}  // namespace

// A name listed twice has two records a run. The catch-up tells the run's
// change under the newer of them without diff lines, so only the later line
// whose record holds none shows the companions' record; a line with a
// logged diff shows its own.
TEST(UnloggedChanges, ANameListedTwiceShowsTheCompanionsRecordOnce) {
  Sandbox sandbox;
  sandbox.watch("p\ncat a\np\ncat b\n");
  const std::string first = testing_support::readText(Fixtures + "/page.txt");
  const std::string ninety = testing_support::readText(Fixtures + "/page-scores-90.txt");
  ASSERT_EQ(testing_support::changesWith(sandbox, {{"a", first}, {"b", first}}).status, 0);
  const std::string before = sandbox.read("results/p");

  RunOutcome run = runWith(sandbox, {{"a", ninety}, {"b", ninety}});
  ASSERT_EQ(run.out, "./results/p: 90\n./results/p: 100\n\n");
  const std::string stamp = stampOf(newestRecord(sandbox.read("diff/p_diff")));
  RunOutcome changes = changesOf(sandbox, run.out);
  EXPECT_EQ(changes.out,
            "p: changed, score 100, " + stamp + "\n" + hostUnified("p", before, sandbox.read("results/p")));
  EXPECT_EQ(changes.err, "");

  run = runWith(sandbox, {{"a", first}, {"b", "other\n"}});
  ASSERT_EQ(run.out, "./results/p: 90\n./results/p: 0\n\n");
  changes = changesOf(sandbox, run.out);
  // The run's two records, whose stamps differ when a second turns between them.
  const std::string log = sandbox.read("diff/p_diff");
  const std::string newStamp = stampOf(newestRecord(log));
  const std::string firstStamp = stampOf(newestRecord(log.substr(0, log.size() - newestRecord(log).size())));
  EXPECT_NE(changes.out.find("p: changed, score 90, " + firstStamp + "\n"), std::string::npos) << changes.out;
  EXPECT_NE(changes.out.find("p: changed, score 0, " + newStamp + "\n"), std::string::npos) << changes.out;
  EXPECT_EQ(changes.err, "");
}
