// SPDX-License-Identifier: MIT
// pagewatch-changes end to end: the real binaries, pagewatch's report piped
// into pagewatch-changes as in a crontab, in fresh working directories, one
// local page per case; its diffs held to the host's diff -u of the two
// snapshots.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include "support/changes_pipe.h"
#include "support/command_output.h"
#include "support/faults.h"

namespace {

using testing_support::changesOf;
using testing_support::changesWith;
using testing_support::hostUnified;
using testing_support::RunOutcome;
using testing_support::runWith;
using testing_support::Sandbox;
using testing_support::shell;
using testing_support::TempDir;
using testing_support::Tmpfs;

std::string lines(int from, int to, const std::string& word = "line") {
  std::string text;
  for (int i = from; i <= to; ++i) text += word + " " + std::to_string(i) + "\n";
  return text;
}

// The stamp of the newest record in a log.
std::string newestStamp(const std::string& log) {
  const size_t at = log.rfind("\n" + std::string(33, '_') + " ");
  const size_t start = at == std::string::npos ? 0 : at + 1;
  const std::string line = log.substr(start, log.find('\n', start) - start);
  return line.substr(34, line.size() - 34 - 35);
}

// Waits for the wall clock's next second, so that a run's snapshot is
// younger than every record before it.
void nextSecond() {
  const std::time_t now = std::time(nullptr);
  while (std::time(nullptr) == now) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(Changes, UnchangedPagesPrintNothingRunAfterRun) {
  Sandbox sandbox;
  const std::string fixtures = PAGEWATCH_FIXTURES;
  // A small page scores 0 on every run; one edit of a large page scores 90.
  sandbox.watch("small\nprintf '<p>hello</p>'\nninety\ncat page\n");
  runWith(sandbox, {{"page", testing_support::readText(fixtures + "/page.txt")}});
  sandbox.write("page", testing_support::readText(fixtures + "/page-scores-90.txt"));
  for (int run = 0; run < 3; ++run) {
    const RunOutcome outcome = testing_support::pipeline(sandbox);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
  EXPECT_EQ(sandbox.run().out, "./results/small: 0\n./results/ninety: 100\n\n");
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
  EXPECT_EQ(outcome.out, "a: changed, score 0, " + stampA + "\n" +
                             hostUnified("a", beforeA, sandbox.read("results/a")) + "\nb: changed, score 0, " + stampB +
                             "\n" + hostUnified("b", beforeB, sandbox.read("results/b")));
  EXPECT_NE(outcome.out.find("\n-line 5\n+line five\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST(Changes, AnEmptiedPageIsOneParagraphNotThePage) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  runWith(sandbox, {{"page", lines(1, 30)}});
  const RunOutcome outcome = changesWith(sandbox, {{"page", ""}});
  EXPECT_EQ(outcome.out, "p: emptied, score 0, " + newestStamp(sandbox.read("diff/p_diff")) +
                             "\nThe page came back empty this run. The snapshot before had 30 lines; its text is "
                             "kept in the record in ./diff/p_diff.\n");
  EXPECT_EQ(outcome.status, 0);
  const RunOutcome stillEmpty = changesWith(sandbox, {});
  EXPECT_EQ(stillEmpty.out + stillEmpty.err, "");
}

// After two empty runs the page now is compared with the page before the outage.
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
    if (back == page) {
      EXPECT_EQ(outcome.out, "");
    } else {
      EXPECT_EQ(outcome.out, "p: back, score 0, " + newestStamp(sandbox.read("diff/p_diff")) + "\n" +
                                 hostUnified("p", beforeOutage, sandbox.read("results/p")));
    }
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST(Changes, APageThatCouldNotBeStoredIsOneLine) {
  if (auto refused = testing_support::privateMounts()) GTEST_SKIP() << "no private mounts (" << *refused << ")";
  for (const bool readOnly : {false, true}) {
    Sandbox sandbox;
    Tmpfs fs(sandbox.path("results"), "64k");
    if (!fs.error().empty()) GTEST_SKIP() << "the kernel refuses a tmpfs mount (" << fs.error() << ")";
    sandbox.watch("p\ncat page\n");
    runWith(sandbox, {{"page", lines(1, 3000)}});
    if (readOnly) {
      ASSERT_EQ(fs.makeReadOnly(), "");
    }
    const RunOutcome outcome = changesWith(sandbox, {{"page", lines(1, 100000)}});
    EXPECT_EQ(outcome.out, "p: not-stored, score 0, " + newestStamp(sandbox.read("diff/p_diff")) +
                               ": this run's page could not be stored in ./results/p (" +
                               (readOnly ? "Read-only file system" : "is ./results/ full or read-only?") + ")\n");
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
  nextSecond();
  // pagewatch itself stops at a log it cannot write, keeping the stored
  // snapshot, so the mail holds its panic and nothing else.
  const RunOutcome stopped = changesWith(sandbox, {{"page", "third"}});
  EXPECT_EQ(stopped.out, "");
  EXPECT_EQ(stopped.err, "panic: open ./diff/p_diff: " + reason + "\n");
  ASSERT_EQ(sandbox.read("diff/p_diff"), log);
  ASSERT_NE(sandbox.read("results/p").find("second"), std::string::npos);

  // A snapshot newer than the log's newest record (a log restored from a
  // backup, say): this run's record is missing.
  ASSERT_EQ(::utimensat(AT_FDCWD, sandbox.path("results/p").c_str(), nullptr, 0), 0);
  const RunOutcome outcome = changesOf(sandbox, "./results/p: 0\n\n");
  struct stat st;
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

TEST(Changes, ALargeChangeIsCutAtMaxLines) {
  Sandbox sandbox;
  sandbox.watch("p\ncat page\n");
  runWith(sandbox, {{"page", lines(1, 150000)}});  // over 3 MB as a snapshot
  const std::string before = sandbox.read("results/p");
  sandbox.write("page", lines(1, 150000, "row"));
  const RunOutcome report = sandbox.run();
  const std::string whole = hostUnified("p", before, sandbox.read("results/p"));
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
  EXPECT_EQ(outcome.out,
            "p: changed, score 0, " + stamp + "\n--- p before\n+++ p now\n@@ -5 +5 @@\n-line 5\n+line five\n" +
                "\ncut: changed, score 0, " + newestStamp(log) + "\n1c1\n< b\n\\ No newline at end of file\n");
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
  // The text form with U+FFFD for the invalid bytes, and the emptied page's header alone.
  std::string expected = text.out;
  for (const auto& [bytes, replaced] : {std::pair<std::string, std::string>{"\xff", "\xef\xbf\xbd"},
                                        {"\xe9 \xed\xa0\x80", "\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}}) {
    for (size_t at; (at = expected.find(bytes)) != std::string::npos;) expected.replace(at, bytes.size(), replaced);
  }
  expected.erase(expected.find('\n', expected.find("empty: emptied")) + 1);
  EXPECT_EQ(asText.out, expected);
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
  EXPECT_NE(help.out.find("waits for its input"), std::string::npos);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(changesOf(sandbox, "", "--version").out, "pagewatch-changes " PAGEWATCH_VERSION "\n");
  for (const char* wrong : {"--bogus", "extra", "--max-lines", "--max-lines x", "--max-lines -1", "--json --raw"}) {
    const RunOutcome outcome = changesOf(sandbox, "./results/p: 0\n\n", wrong);
    EXPECT_EQ(outcome.status, 2) << wrong;
    EXPECT_EQ(outcome.out, "") << wrong;
    EXPECT_TRUE(outcome.err.starts_with("pagewatch-changes: ")) << wrong;
    EXPECT_NE(outcome.err.find("\nusage: "), std::string::npos) << wrong;
  }
  EXPECT_EQ(std::filesystem::directory_iterator(sandbox.path("results")), std::filesystem::directory_iterator());
}

}  // namespace
