// SPDX-License-Identifier: MIT
// pagewatch-changes end to end: the real binaries, pagewatch's report piped
// into pagewatch-changes as in a crontab, in fresh working directories, one
// local page per case; its diffs held to the host's diff -u of the two
// snapshots.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <gtest/gtest.h>

#include "support/changes_pipe.h"
#include "support/command_output.h"
#include "support/faults.h"

namespace {

using testing_support::changesOf;
using testing_support::changesWith;
using testing_support::hostMailed;
using testing_support::newestRecord;
using testing_support::Pages;
using testing_support::RunOutcome;
using testing_support::runWith;
using testing_support::Sandbox;
using testing_support::shell;
using testing_support::TempDir;
using testing_support::Tmpfs;

// Compares the readable form of pagewatch-changes with text rebuilt from the sandbox: a header
// whose time comes from the newest log record, and a body from the host's diff of two snapshots.
// The old snapshot has to be read before the run that replaces it, because results/ then holds the
// new one. Some cases pipe a live run through the tool; others keep one report and feed it in
// again, since a second run would find nothing changed. Numbered lines make pages of a known size
// and position.
std::string lines(int from, int to, const std::string& word = "line") {
  std::string text;
  for (int i = from; i <= to; ++i) text += word + " " + std::to_string(i) + "\n";
  return text;
}

// The stamp of the newest record in a log.
std::string newestStamp(const std::string& log) {
  const size_t at = log.rfind("\n" + std::string(33, '_') + " ");
  // A log with a single record opens with its separator at offset 0 and has no newline before it.
  const size_t start = at == std::string::npos ? 0 : at + 1;
  const std::string line = log.substr(start, log.find('\n', start) - start);
  // Removes the fixed ends of the separator line: 34 characters in front (33 underscores and a
  // space) and 35 behind. The log must hold a record, since substr throws std::out_of_range on a
  // line shorter than 34 characters.
  return line.substr(34, line.size() - 34 - 35);
}

// Pages without a change give no output in any form, run after run; --raw
// still names a page that scored below 90, with its record as logged.
TEST(Changes, UnchangedPagesPrintNothingRunAfterRun) {
  const std::string fixtures = PAGEWATCH_FIXTURES;
  for (const std::string form : {"", "--json", "--raw"}) {
    Sandbox sandbox;
    // A small page scores 0 on every run; one edit of a large page scores
    // 90; a large page that stays as it is scores 100.
    sandbox.watch("small\nprintf '<p>hello</p>'\nninety\ncat page\nbig\nseq 1 3000\n");
    runWith(sandbox, {{"page", testing_support::readText(fixtures + "/page.txt")}});
    sandbox.write("page", testing_support::readText(fixtures + "/page-scores-90.txt"));
    for (int run = 0; run < 3; ++run) {
      const RunOutcome outcome = testing_support::pipeline(sandbox, form);
      const std::string small = "./results/small: 0\n" + newestRecord(sandbox.read("diff/small_diff"));
      EXPECT_EQ(outcome.out, form == "--raw" ? small : "") << form;
      EXPECT_EQ(outcome.err, "") << form;
      EXPECT_EQ(outcome.status, 0) << form;
    }
    EXPECT_EQ(sandbox.run().out, "./results/small: 0\n./results/ninety: 100\n./results/big: 100\n\n") << form;
  }
}

TEST(Changes, AChangeShowsTheLinesBeforeAndNowWithTheirContext) {
  Sandbox sandbox;
  sandbox.watch("a\ncat a\nsame\nprintf same\nb\ncat b\n");
  runWith(sandbox, {{"a", lines(1, 40)}, {"b", lines(1, 3)}});
  const std::string beforeA = sandbox.read("results/a"), beforeB = sandbox.read("results/b");
  std::string a = lines(1, 40);
  a.replace(a.find("line 5\n"), 7, "line five\n");
  a.replace(a.find("line 30\n"), 8, "");
  const RunOutcome outcome = changesWith(sandbox, {{"a", a + "line 41\n"}, {"b", "new first\n" + lines(1, 3)}});
  const std::string stampA = newestStamp(sandbox.read("diff/a_diff")),
                    stampB = newestStamp(sandbox.read("diff/b_diff"));
  EXPECT_EQ(outcome.out, "2 changed: a, b\n\na: changed, score 0, " + stampA + "\n" +
                             hostMailed("a", beforeA, sandbox.read("results/a")) + "\nb: changed, score 0, " + stampB +
                             "\n" + hostMailed("b", beforeB, sandbox.read("results/b")));
  EXPECT_NE(outcome.out.find("\n-line 5\n+line five\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST(Changes, AnEmptiedPageIsOneParagraphNotThePage) {
  for (const auto& [count, had] : {std::pair<int, std::string>{30, "30 lines"}, {1, "1 line"}}) {
    Sandbox sandbox;
    sandbox.watch("p\ncat page\n");
    runWith(sandbox, {{"page", lines(1, count)}});
    const RunOutcome outcome = changesWith(sandbox, {{"page", ""}});
    EXPECT_EQ(outcome.out, "p: emptied, score 0, " + newestStamp(sandbox.read("diff/p_diff")) +
                               "\nThe page came back empty this run. The snapshot before had " + had +
                               "; its text is kept in the record in ./diff/p_diff.\n");
    EXPECT_EQ(outcome.status, 0);
    const RunOutcome stillEmpty = changesWith(sandbox, {});
    EXPECT_EQ(stillEmpty.out + stillEmpty.err, "");
  }
}

// After two empty runs the page now is compared with the page before the
// outage; back as it was, it is told in one line.
TEST(Changes, BackAfterAnOutageShowsOnlyWhatChangedAcrossIt) {
  const std::string page = lines(1, 30);
  for (const std::string& back : {page, lines(2, 31)}) {
    Sandbox sandbox;
    sandbox.watch("p\ncat page\n");
    runWith(sandbox, {{"page", page}});
    const std::string beforeOutage = sandbox.read("results/p");
    runWith(sandbox, {{"page", ""}});
    runWith(sandbox, {});
    const RunOutcome outcome = changesWith(sandbox, {{"page", back}});
    EXPECT_EQ(outcome.out, back == page ? "p: back after 2 runs, unchanged\n"
                                        : "p: back, score 0, " + newestStamp(sandbox.read("diff/p_diff")) + "\n" +
                                              hostMailed("p", beforeOutage, sandbox.read("results/p")));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
}

// Two pages share a log, one out for thousands of runs, the other changed
// during the outage: the page back is compared with its own emptied record,
// found by stepping back over every record of the outage.
TEST(Changes, BackAfterManyEmptyRunsOnASharedLogShowsWhatChangedAcrossThem) {
  const std::string page = lines(1, 30);
  const std::string emptyRun = std::string(33, '_') + " 2026 Jan 1 10:00:00 " + std::string(34, '_') + "\n";
  for (const std::string& back : {page, lines(2, 31)}) {
    Sandbox sandbox;
    sandbox.mkdir("results/a");
    sandbox.mkdir("results/b");
    sandbox.watch("a/x\ncat a\nb/x\ncat b\n");
    runWith(sandbox, {{"a", "a one\n"}, {"b", page}});
    const std::string beforeOutage = sandbox.read("results/b/x");
    runWith(sandbox, {{"b", ""}});
    runWith(sandbox, {{"a", "a two\n"}});  // a's record of this run holds a diff
    std::string log = sandbox.read("diff/x_diff");
    for (int run = 0; run < 2000; ++run) log += emptyRun + emptyRun;  // a's record and b's
    sandbox.write("diff/x_diff", log);
    const RunOutcome outcome = changesWith(sandbox, {{"b", back}});
    EXPECT_EQ(outcome.out, back == page ? "b/x: back after 2002 runs, unchanged\n"
                                        : "b/x: back, score 0, " + newestStamp(sandbox.read("diff/x_diff")) + "\n" +
                                              hostMailed("b/x", beforeOutage, sandbox.read("results/b/x")));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST(Changes, APageThatCouldNotBeStoredIsOneLine) {
  if (auto refused = testing_support::privateMounts()) GTEST_SKIP() << "no private mounts (" << *refused << ")";
  for (const bool readOnly : {false, true}) {
    Sandbox sandbox;
    // Declared after the sandbox, so it is destroyed before the directory it is mounted on.
    // Mounting over results/ alone leaves diff/ writable, so the change can still be logged.
    Tmpfs fs(sandbox.path("results"), "64k");
    if (!fs.error().empty()) GTEST_SKIP() << "the kernel refuses a tmpfs mount (" << fs.error() << ")";
    sandbox.watch("p\ncat page\n");
    // 3000 lines are 28,893 bytes and fit in 64k. The 100,000 lines of the next run come to more
    // than a million bytes and cannot.
    runWith(sandbox, {{"page", lines(1, 3000)}});
    // The same oversized page then fails for another reason: the mount refuses the write instead
    // of running out of room.
    if (readOnly) {
      ASSERT_EQ(fs.makeReadOnly(), "");
    }
    const RunOutcome outcome = changesWith(sandbox, {{"page", lines(1, 100000)}});
    // The system's own reason is given where there is one; a full file system gets the question
    // instead. The time still comes from the log, whose record was written.
    EXPECT_EQ(outcome.out, "p: not-stored, score 0, " + newestStamp(sandbox.read("diff/p_diff")) +
                               ": this run's page could not be stored in ./results/p (" +
                               (readOnly ? "Read-only file system" : "is ./results/ full or read-only?") + ")\n");
    // The failed store was reported, so for pagewatch-changes itself the call succeeded.
    EXPECT_EQ(outcome.status, 0);
  }
}

// A log without this run's record keeps the record of the run before: never
// shown as this run's.
TEST(Changes, ALogWithoutThisRunsRecordIsNamedAndFails) {
  Sandbox sandbox;
  std::optional<Tmpfs> fs;
  if (!testing_support::privateMounts()) fs.emplace(sandbox.path("diff"), "1m");
  sandbox.watch("p\ncat page\n");
  runWith(sandbox, {{"page", "first"}});
  runWith(sandbox, {{"page", "second"}});
  const std::string log = sandbox.read("diff/p_diff");
  std::string reason = "Read-only file system";
  if (fs && fs->error().empty()) {
    ASSERT_EQ(fs->makeReadOnly(), "");
  } else {
    ::chmod(sandbox.path("diff/p_diff").c_str(), 0444);
    if (::geteuid() == 0) GTEST_SKIP() << "root writes a read-only log, and no tmpfs can be mounted";
    reason = "Permission denied";
  }
  // pagewatch itself stops at a log it cannot write, keeping the stored
  // snapshot, so the mail holds its panic and nothing else.
  const RunOutcome stopped = changesWith(sandbox, {{"page", "third"}});
  EXPECT_EQ(stopped.out, "");
  EXPECT_EQ(stopped.err, "panic: open ./diff/p_diff: " + reason + "\n");
  ASSERT_EQ(sandbox.read("diff/p_diff"), log);
  ASSERT_NE(sandbox.read("results/p").find("second"), std::string::npos);

  // A snapshot newer than the log's newest record (a log restored from a
  // backup, say): this run's record is missing. The log's modification
  // time, from a coarser clock, may be a second behind the stamp.
  struct stat st;
  ASSERT_EQ(::stat(sandbox.path("diff/p_diff").c_str(), &st), 0);
  const timespec later[2] = {{st.st_mtime + 3, 0}, {st.st_mtime + 3, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, sandbox.path("results/p").c_str(), later, 0), 0);
  const RunOutcome outcome = changesOf(sandbox, "./results/p: 0\n\n");
  ASSERT_EQ(::stat(sandbox.path("results/p").c_str(), &st), 0);
  char snapshotTime[64];
  std::tm local{};
  ::localtime_r(&st.st_mtime, &local);
  std::strftime(snapshotTime, sizeof snapshotTime, "%Y %b %e %H:%M:%S", &local);
  std::string snapshotStamp = snapshotTime;
  if (snapshotStamp[9] == ' ') snapshotStamp.erase(9, 1);  // the day without padding
  const std::string line = "./diff/p_diff holds no record of this run: its newest is of " + newestStamp(log) +
                           ", the snapshot of " + snapshotStamp + " (" + reason + ")";
  EXPECT_EQ(outcome.out, "p: no-record, score 0: " + line + "\n");
  EXPECT_EQ(outcome.err, "pagewatch-changes: ./results/p: " + line + "\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out.find("second"), std::string::npos);

  ::unlink(sandbox.path("diff/p_diff").c_str());
  const RunOutcome missing = changesOf(sandbox, "./results/p: 0\n\n");
  if (fs && fs->error().empty()) return;  // nothing can be unlinked there
  const std::string gone = "cannot read ./diff/p_diff: No such file or directory";
  EXPECT_EQ(missing.out, "p: no-record, score 0: " + gone + "\n");
  EXPECT_EQ(missing.err, "pagewatch-changes: ./results/p: " + gone + "\n");
  EXPECT_EQ(missing.status, 1);
}

// The snapshot's modification time runs up to a second ahead of the stamp
// an earlier build read for its record: that record is still this run's,
// and one two seconds older is not.
TEST(Changes, ARecordASecondOlderThanItsSnapshotIsThisRuns) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  runWith(sandbox, {{"page", lines(1, 10)}});
  const std::string before = sandbox.read("results/p");
  runWith(sandbox, {{"page", lines(2, 11)}});
  std::string log = sandbox.read("diff/p_diff");
  const std::string stamp = newestStamp(log), fixed = "2026 Jan 1 10:00:00";  // 1767261600 in UTC
  sandbox.write("diff/p_diff", log.replace(log.rfind(stamp), stamp.size(), fixed));
  const std::string changed =
      "p: changed, score 0, " + fixed + "\n" + hostMailed("p", before, sandbox.read("results/p"));
  const std::string older =
      "./diff/p_diff holds no record of this run: its newest is of " + fixed + ", the snapshot of 2026 Jan 1 10:00:02";
  for (const time_t lag : {0, 1, 2}) {
    const timespec times[2] = {{1767261600 + lag, 0}, {1767261600 + lag, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, sandbox.path("results/p").c_str(), times, 0), 0);
    const RunOutcome outcome =
        shell(sandbox, std::string("TZ=UTC '") + PAGEWATCH_CHANGES_BINARY + "'", "./results/p: 0\n\n");
    EXPECT_EQ(outcome.out, lag < 2 ? changed : "p: no-record, score 0: " + older + "\n") << lag;
    EXPECT_EQ(outcome.err, lag < 2 ? "" : "pagewatch-changes: ./results/p: " + older + "\n") << lag;
    EXPECT_EQ(outcome.status, lag < 2 ? 0 : 1) << lag;
  }
}

TEST(Changes, ALargeChangeIsCutAtMaxLines) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  runWith(sandbox, {{"page", lines(1, 150000)}});  // over 3 MB as a snapshot
  const std::string before = sandbox.read("results/p");
  sandbox.write("page", lines(1, 150000, "row"));
  const RunOutcome report = sandbox.run();
  const std::string whole = hostMailed("p", before, sandbox.read("results/p"));
  const size_t total = static_cast<size_t>(std::count(whole.begin(), whole.end(), '\n'));
  const std::string score = report.out.substr(13, report.out.size() - 15);  // "./results/p: N\n\n"
  const std::string header = "p: changed, score " + score + ", " + newestStamp(sandbox.read("diff/p_diff")) + "\n";
  const struct {
    std::string options;
    size_t shown;
  } cases[] = {{"", 200}, {"--max-lines 5", 5}, {"--max-lines=0", total}};
  for (const auto& c : cases) {
    const RunOutcome outcome = changesOf(sandbox, report.out, c.options);
    std::string expected = header + whole.substr(
                                        0, c.shown == total ? whole.size() : [&] {
                                          size_t at = 0;
                                          for (size_t i = 0; i < c.shown; ++i) at = whole.find('\n', at) + 1;
                                          return at;
                                        }());
    if (c.shown < total)
      expected +=
          "... " + std::to_string(total - c.shown) + " more lines left out; the whole record is in ./diff/p_diff\n";
    EXPECT_EQ(outcome.out, expected) << c.options;
    EXPECT_EQ(outcome.status, 0);
  }
}

// A record that does not fit the snapshot (edited by hand since) is shown
// without context; one that is no diff of two texts (cut short), as it is.
TEST(Changes, ARecordThatDoesNotFitIsShownAlone) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\ncut\ncat cut\n");
  runWith(sandbox, {{"page", lines(1, 20)}, {"cut", "a\n"}});
  std::string edited = lines(1, 20);
  edited.replace(edited.find("line 5\n"), 7, "line five\n");
  const RunOutcome report = runWith(sandbox, {{"page", edited}, {"cut", "b\n"}});
  sandbox.write("results/p", "by hand\n" + sandbox.read("results/p"));
  const std::string log = sandbox.read("diff/cut_diff");
  sandbox.write("diff/cut_diff", log.substr(0, log.rfind("---\n")));
  const std::string stamp = newestStamp(sandbox.read("diff/p_diff"));
  const RunOutcome outcome = changesOf(sandbox, report.out);
  EXPECT_EQ(outcome.out, "2 changed: p, cut\n\np: changed, score 0, " + stamp +
                             "\n--- p before\n+++ p now\n@@ -5 +5 @@\n-line 5\n+line five\n" +
                             "\ncut: changed, score 0, " + newestStamp(log) + "\n1c1\n< b\n");
  EXPECT_EQ(outcome.status, 0);
}

// The JSON objects, read back by jq into the text form, are the text form;
// every line is valid UTF-8 whatever bytes the names and pages hold.
TEST(Changes, JsonIsValidAndSaysWhatTheTextSays) {
  Sandbox sandbox;
  sandbox.watch("a\ncat a\nbad\xff name\ncat b\nempty\ncat e\nsame\nprintf same\n");
  runWith(sandbox, {{"a", lines(1, 20)}, {"b", "caf\xc3\xa9\n"}, {"e", "x\n"}});
  const RunOutcome report = runWith(sandbox, {{"a", lines(2, 21)}, {"b", "caf\xe9 \xed\xa0\x80\n"}, {"e", ""}});
  const RunOutcome text = changesOf(sandbox, report.out);
  const RunOutcome json = changesOf(sandbox, report.out, "--json");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 3);
  TempDir io;
  testing_support::writeText(io / "json", json.out);
  const RunOutcome valid = shell(sandbox, "iconv -f UTF-8 -t UTF-8 '" + (io / "json") + "' >/dev/null");
  EXPECT_EQ(valid.status, 0) << "not UTF-8: " << json.out;
  const RunOutcome asText = shell(
      sandbox, "jq -sj 'map(\"\\(.page): \\(.state), score \\(.score), \\(.time)\\n\\(.diff)\") | join(\"\\n\")' '" +
                   (io / "json") + "'");
  // The text form but for its summary, with U+FFFD for the invalid bytes
  // and the emptied page's header alone; the JSON's diffs exact, with the
  // lines that the mail leaves out.
  ASSERT_TRUE(text.out.starts_with("2 changed: a, bad\xff name; 1 empty: empty\n\n")) << text.out;
  std::string expected = text.out.substr(text.out.find("\n\n") + 2);
  for (const auto& [bytes, replaced] : {std::pair<std::string, std::string>{"\xff", "\xef\xbf\xbd"},
                                        {"\xe9 \xed\xa0\x80", "\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}}) {
    for (size_t at; (at = expected.find(bytes)) != std::string::npos;) expected.replace(at, bytes.size(), replaced);
  }
  expected.erase(expected.find('\n', expected.find("empty: emptied")) + 1);
  EXPECT_EQ(testing_support::mailed(asText.out), expected);
  EXPECT_NE(asText.out, testing_support::mailed(asText.out));
  const RunOutcome fields = shell(
      sandbox, "jq -j '[.page, .snapshot, .log, .score, .state, .added, .removed, .truncated] | @tsv + \"\\n\"' '" +
                   (io / "json") + "'");
  EXPECT_EQ(fields.out,
            "a\t./results/a\t./diff/a_diff\t0\tchanged\t2\t2\tfalse\n"
            "bad\xef\xbf\xbd name\t./results/bad\xef\xbf\xbd name\t./diff/bad\xef\xbf\xbd name_diff\t0\tchanged\t1\t1\t"
            "false\n"
            "empty\t./results/empty\t./diff/empty_diff\t0\temptied\t0\t1\tfalse\n");
}

TEST(Changes, HelpVersionAndWrongOptions) {
  Sandbox sandbox;
  const RunOutcome help = changesOf(sandbox, "./results/p: 0\n\n", "--help");
  EXPECT_TRUE(help.out.starts_with("usage: pagewatch | pagewatch-changes [--json | --raw] [--max-lines N]\n"));
  EXPECT_NE(help.out.find("never a terminal"), std::string::npos);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(changesOf(sandbox, "", "--version").out, "pagewatch-changes " PAGEWATCH_VERSION "\n");
  for (const char* wrong : {"--bogus", "extra", "--max-lines", "--max-lines x", "--max-lines -1", "--json --raw"}) {
    const RunOutcome outcome = changesOf(sandbox, "./results/p: 0\n\n", wrong);
    EXPECT_EQ(outcome.status, 2) << wrong;
    EXPECT_EQ(outcome.out, "") << wrong;
    EXPECT_TRUE(outcome.err.starts_with("pagewatch-changes: ")) << wrong;
    EXPECT_TRUE(outcome.err.ends_with("\nTry 'pagewatch-changes --help' for more information.\n")) << wrong;
  }
  EXPECT_EQ(std::filesystem::directory_iterator(sandbox.path("results")), std::filesystem::directory_iterator());
}

// A FIFO with no writer at a page's log or snapshot would block its open
// for good: it is named as a file that cannot be read, and the other pages
// are shown as ever.
TEST(Changes, AFifoAtALogOrSnapshotIsNamedAndTheOtherPagesShown) {
  const struct {
    std::string fifo, options, otherPage;
  } cases[] = {{"diff/a_diff", "", "b: changed"},
               {"diff/a_diff", "--raw", "./results/b: 0\n"},
               {"results/a", "", "b: changed"},
               {"results/a", "--json", "{\"page\":\"b\""}};
  for (const auto& c : cases) {
    Sandbox sandbox;
    sandbox.watch("a\ncat a\nb\ncat b\n");
    runWith(sandbox, {{"a", lines(1, 20)}, {"b", lines(1, 20)}});
    const RunOutcome report = runWith(sandbox, {{"a", lines(2, 21)}, {"b", lines(3, 22)}});
    const std::string whole = changesOf(sandbox, report.out, c.options).out;
    sandbox.fifo(c.fifo);
    const RunOutcome outcome =
        shell(sandbox, std::string("timeout 20 '") + PAGEWATCH_CHANGES_BINARY + "' " + c.options, report.out);
    EXPECT_EQ(outcome.err, "pagewatch-changes: ./results/a: cannot read ./" + c.fifo + ": not a regular file\n")
        << c.fifo << " " << c.options;
    EXPECT_EQ(outcome.status, 1) << c.fifo << " " << c.options;
    ASSERT_NE(whole.find(c.otherPage), std::string::npos) << whole;
    EXPECT_TRUE(outcome.out.ends_with(whole.substr(whole.find(c.otherPage)))) << c.fifo << " " << c.options;
  }
}

// Pages are examined side by side, yet told in report order: of a report
// whose first page takes longest (its change scores 90 or more, so the
// catch-up diffs it) and two of whose snapshots are FIFOs, each form shows
// what its lines show one at a time, one after the other, and says what
// they say.
TEST(Changes, ManyPagesAreToldAsTheirLinesOneAtATime) {
  Sandbox sandbox;
  std::string list;
  Pages first, second;
  for (int k = 0; k < 12; ++k) {
    const std::string name = std::string("p").append(std::to_string(k));
    list.append(name).append("\ncat ").append(name).append("\n");
    const int size = k == 0 ? 20000 : 20;
    first[name] = lines(1, size, name);
    second[name] = lines(k % 3 + 2, size + k % 3 + 1, name);
  }
  sandbox.watch(list);
  testing_support::changesWith(sandbox, first);  // the pages as last seen
  const std::string report = runWith(sandbox, second).out;
  ASSERT_TRUE(report.starts_with("./results/p0: 9")) << report;
  sandbox.fifo("results/p3");
  sandbox.fifo("results/p8");
  for (const std::string options : {"", "--json", "--max-lines 0"}) {
    std::string out, err;
    for (size_t at = 0, end; (end = report.find('\n', at)) + 1 < report.size(); at = end + 1) {
      const RunOutcome line = changesOf(sandbox, report.substr(at, end + 1 - at) + "\n", options);
      out += out.empty() || line.out.empty() || options == "--json" ? line.out : std::string("\n").append(line.out);
      err += line.err;
    }
    const RunOutcome whole = changesOf(sandbox, report, options);
    if (options == "--json") EXPECT_EQ(whole.out, out);
    else
      EXPECT_TRUE(whole.out.starts_with("12 changed: p0, p1, p2, p3,") &&
                  whole.out.ends_with(std::string("\n\n").append(out)))
          << options << "\n"
          << whole.out;
    EXPECT_EQ(whole.err, err) << options;
    EXPECT_EQ(std::count(whole.err.begin(), whole.err.end(), '\n'), 2) << whole.err;
    EXPECT_EQ(whole.status, 1) << options;
  }
}

// An entry with an empty name stores nothing: its report line is told as
// that entry, in every form, and the other pages are shown as ever.
TEST(Changes, AnEntryWithAnEmptyNameIsToldAndTheOtherPagesShown) {
  Sandbox sandbox;
  sandbox.watch("a\ncat a\n\ncat b\nc\ncat c\n");
  runWith(sandbox, {{"a", lines(1, 3)}, {"b", lines(1, 3)}, {"c", lines(1, 3)}});
  const RunOutcome report = runWith(sandbox, {{"a", lines(2, 4)}, {"b", lines(2, 4)}, {"c", lines(2, 4)}});
  ASSERT_NE(report.out.find("./results/: 0\n"), std::string::npos) << report.out;
  const std::string told =
      "pagewatch-changes: ./results/: an entry with an empty name in curlfile.txt, whose page "
      "is never stored (see pagewatch-check)\n";
  const RunOutcome text = changesOf(sandbox, report.out);
  EXPECT_EQ(text.err, told);
  EXPECT_EQ(text.status, 1);
  EXPECT_TRUE(text.out.starts_with("2 changed: a, c\n\na: changed")) << text.out;
  EXPECT_NE(text.out.find("\nc: changed"), std::string::npos) << text.out;
  const RunOutcome json = changesOf(sandbox, report.out, "--json");
  EXPECT_EQ(json.err, told);
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 2) << json.out;
}

// A terminal at standard input is a mistake that would wait for Ctrl-D:
// refused before anything is read, with how the program is used.
TEST(Changes, ATerminalAtStandardInputIsAUsageError) {
  Sandbox sandbox;
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string other = ::ptsname(terminal);
  const RunOutcome outcome =
      shell(sandbox, std::string("timeout 20 '") + PAGEWATCH_CHANGES_BINARY + "' <'" + other + "'");
  ::close(terminal);
  EXPECT_EQ(outcome.err,
            "pagewatch-changes: reads pagewatch's report on standard input, not a terminal: pagewatch | "
            "pagewatch-changes\nTry 'pagewatch-changes --help' for more information.\n");
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.status, 2);
}

// Without results/ pagewatch stores and reports nothing, so an empty mail
// would say all is well: it is said instead, and nothing is written.
TEST(Changes, NoResultsDirectoryIsSaid) {
  for (const bool fileThere : {false, true}) {
    Sandbox sandbox(false);
    sandbox.mkdir("diff");
    if (fileThere) sandbox.write("results", "");
    sandbox.watch("p\ncat page\n");
    const RunOutcome outcome = changesWith(sandbox, {{"page", lines(1, 3)}});
    EXPECT_EQ(outcome.err,
              "pagewatch-changes: no results/ directory here: pagewatch stores and reports nothing without it (mkdir "
              "results)\n")
        << fileThere;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(sandbox.exists(".pagewatch"));
  }
}

}  // namespace
