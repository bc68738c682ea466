// SPDX-License-Identifier: MIT
// pagewatch-check end to end: the real binary in broken working directories,
// one finding each, and a clean one that gives no output; --try leaves every
// file as it was (its options are in options_test).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "support/other_user.h"
#include "support/sandbox.h"

namespace {

using testing_support::RunOutcome;
using testing_support::Sandbox;

// The build passes the path in as a macro, so the tests start the built program as a separate
// process and judge it by its two output streams and its exit status.
const std::string Check = PAGEWATCH_CHECK_BINARY;

// A page whose snapshot is large and varied enough to be scored.
std::string bigPage() {
  // A line takes 14 to 16 bytes, so 400 of them are at least 5600 bytes, above the 4096 that a
  // snapshot needs to be scored. 7919 shares no factor with 1000, so the 400 numbers all differ:
  // 0, 919, 838, 757 and so on. Fewer or shorter lines could drop below the limit and add a
  // "cannot be scored" note to tests that expect no output.
  std::string page = "<html><body>\n";
  for (int i = 0; i < 400; ++i) page += "<p>item " + std::to_string(i * 7919 % 1000) + "</p>\n";
  return page + "</body></html>\n";
}

// Builds a directory that the check has nothing to say about. It also covers the harmless
// variants: "fetched" and "timed" have no snapshot yet, "local" has an empty change log, and
// "timed" is limited by timeout and uses the long --fail where "news" uses --max-time and -fsS.
// The rules tests start from it too, so a change here also changes what their "within" rows can
// match.
void clean(const Sandbox& s) {
  s.mkdir("pages");
  // The commands of "local" and "fetched" read this file; without it each would draw a finding
  // about a missing file.
  s.write("pages/local.html", bigPage());
  s.write("results/news", bigPage());
  s.write("results/local", bigPage());
  s.write("diff/local_diff", "");
  s.watch(
      "news\ncurl -fsS --max-time 60 https://example.org/news | iconv -f latin1 -t utf-8\n"
      "local\ncat pages/local.html\n"
      "fetched\ncat pages/local.html\n"
      "timed\ntimeout 60 curl --fail -s https://example.org/ -o /dev/stdout\n");
}

struct BrokenCase {
  const char* what;
  // Gets a new sandbox, which already has empty results/ and diff/ directories but no watch list.
  // A row that wants a list has to write one, or the missing list becomes a finding of its own.
  std::function<void(const Sandbox&)> setUp;
  // The whole standard output in its exact order, not an excerpt, so a row also fails when the
  // check reports something extra.
  std::string findings;
};

void watch(const Sandbox& s, const std::string& list) { s.watch(list); }

std::vector<BrokenCase> brokenCases() {
  // A file name holds at most 255 bytes on Linux. With "_new" added, 251 bytes make 255 and fit,
  // while 252 make 256 and do not. With "_diff" added, 251 already make 256, so that page can be
  // stored but not logged. The lambdas capture the strings by copy because they run after this
  // function has returned.
  const std::string a251(251, 'a'), a252(252, 'a');
  return {
      {"no results/",
       [](auto& s) {
         ::rmdir(s.path("results").c_str());
         // The smallest sound entry: a name and a command that needs no file and no network. With
         // it in place, the directory is the only thing left to report.
         watch(s, "p\nprintf x\n");
       },
       "results: error: missing: every run stores nothing and reports nothing (mkdir results)\n"},
      {"no diff/",
       [](auto& s) {
         ::rmdir(s.path("diff").c_str());
         watch(s, "p\nprintf x\n");
       },
       "diff: error: missing: no change is ever logged (mkdir diff)\n"},
      {"results/ a file",
       [](auto& s) {
         ::rmdir(s.path("results").c_str());
         // The rmdir before this frees the name, so that a regular file can take the place of the
         // directory.
         s.write("results", "");
         watch(s, "p\nprintf x\n");
       },
       "results: error: not a directory: every run stores nothing and reports nothing\n"},
      {"diff/ writable by all",
       [](auto& s) {
         ::chmod(s.path("diff").c_str(), 0777);
         watch(s, "p\nprintf x\n");
       },
       "diff: warning: writable by other users, who can then replace its files\n"},
      {"no watch list", [](auto&) {}, "curlfile.txt: error: missing: a run has no pages to watch\n"},
      {"empty watch list", [](auto& s) { watch(s, ""); },
       "curlfile.txt: warning: empty: a run has no pages to watch\n"},
      {"CRLF", [](auto& s) { watch(s, "p\r\nprintf x\r\n"); },
       "curlfile.txt:1: error: line ends in a carriage return (and 1 more line), saved with CRLF line ends? The CR "
       "stays part of the name or command; convert with sed -i 's/\\r$//' curlfile.txt\n"},
      // Every line after a blank one reads in the other's place: the
      // shifted entries' names and commands are not judged as such (no
      // mkdir of a directory named after a command, no unpaired last line).
      {"blank line between entries",
       [](auto& s) {
         watch(s,
               "news\ncurl -fsS --max-time 60 https://example.org/news\n\nshop\ncurl -fsS --max-time 60 "
               "https://example.org/shop\nblog\ncurl -fsS https://example.org/blog\nmore\nprintf 1\n");
       },
       "curlfile.txt:3: error: blank line: read as an empty name, and pairs every line after it off by one: names "
       "read as commands (\"shop\", \"blog\" and 1 more) and commands as names (\"curl -fsS --max-time 60 "
       "https://example.org/shop\", \"curl -fsS https://example.org/blog\" and 1 more); remove the line\n"},
      {"blank line after a name", [](auto& s) { watch(s, "a\n\nprintf a\nb\nprintf b\n"); },
       "curlfile.txt:2: error: blank line: read as line 1's command, which prints nothing, and pairs every line "
       "after it off by one: names read as commands (\"b\") and commands as names (\"printf a\", \"printf b\"); "
       "remove the line\n"},
      {"two blank lines, the second undoing the first",
       [](auto& s) { watch(s, "a\nprintf a\n\nsub/b\nprintf b\n\nsub/c\nprintf c\n"); },
       "curlfile.txt:3: error: blank line: read as an empty name, and pairs lines 4 to 5 off by one: names read as "
       "commands (\"sub/b\") and commands as names (\"printf b\"); remove the line\n"
       "curlfile.txt:6: error: blank line: read as line 5's command, which prints nothing, which undoes the blank "
       "line 3 for every line after it; remove the line\n"
       "curlfile.txt:7: error: results/sub is missing: nothing is stored for this page (mkdir -p 'results/sub')\n"},
      {"blank last line", [](auto& s) { watch(s, "a\nprintf a\n\n"); },
       "curlfile.txt:3: error: blank line: read as an empty name; remove the line\n"},
      {"empty name", [](auto& s) { watch(s, "\nprintf x\n"); },
       "curlfile.txt:1: error: blank line: read as an empty name, and pairs every line after it off by one: names "
       "read as commands (\"printf x\"); remove the line\n"
       "curlfile.txt:2: error: unpaired last line: a name without a command line, once the blank lines are "
       "removed\n"},
      {"unpaired last line", [](auto& s) { watch(s, "a\nprintf a\nb"); },
       "curlfile.txt:3: error: unpaired last line: a name without a command line\n"},
      {"blank line in a CRLF list", [](auto& s) { watch(s, "\r\na\r\nprintf a\r\n"); },
       "curlfile.txt:1: error: blank line: read as an empty name, and pairs every line after it off by one: names "
       "read as commands (\"a\") and commands as names (\"printf a\"); remove the line\n"
       "curlfile.txt:1: error: line ends in a carriage return (and 2 more lines), saved with CRLF line ends? The "
       "CR stays part of the name or command; convert with sed -i 's/\\r$//' curlfile.txt\n"},
      {"NUL in a name", [](auto& s) { watch(s, std::string("a\0b\nprintf x\n", 13)); },
       "curlfile.txt:1: error: name holds a NUL byte: nothing can be stored\n"},
      {"name .", [](auto& s) { watch(s, ".\nprintf x\n"); },
       "curlfile.txt:1: error: name ends in \"/\", \".\" or \"..\": its snapshot would be a directory\n"},
      {"name ending in /",
       [](auto& s) {
         // With the directory there, the trailing slash is the only mistake; otherwise results/sub
         // could be reported as missing.
         s.mkdir("results/sub");
         watch(s, "sub/\nprintf x\n");
       },
       "curlfile.txt:1: error: name ends in \"/\", \".\" or \"..\": its snapshot would be a directory\n"},
      {"name with ..", [](auto& s) { watch(s, "../outside\nprintf x\n"); },
       "curlfile.txt:1: error: name has a \"..\" component: snapshots belong inside results/\n"},
      {"missing subdirectory", [](auto& s) { watch(s, "sub/page\nprintf x\n"); },
       "curlfile.txt:1: error: results/sub is missing: nothing is stored for this page (mkdir -p 'results/sub')\n"},
      {"snapshot name too long", [a252](auto& s) { watch(s, a252 + "\nprintf x\n"); },
       "curlfile.txt:1: error: name too long: 252 bytes after the last \"/\", over 251: nothing can be stored\n"},
      {"log name too long", [a251](auto& s) { watch(s, a251 + "\nprintf x\n"); },
       "curlfile.txt:1: error: name too long: 251 bytes after the last \"/\", over 250: the page is stored but its "
       "changes are never logged\n"},
      {"shared change log",
       [](auto& s) {
         // Both subdirectories exist, so the two snapshots are stored apart. The log is named
         // after the part behind the last slash alone, so a/x and b/x both lead to diff/x_diff.
         // The finding goes to the later entry and points back to the earlier one.
         s.mkdir("results/a");
         s.mkdir("results/b");
         watch(s, "a/x\nprintf 1\nb/x\nprintf 2\n");
       },
       "curlfile.txt:3: error: shares its change log diff/x_diff with line 1\n"},
      {"the same name twice", [](auto& s) { watch(s, "p\nprintf 1\np\nprintf 2\n"); },
       "curlfile.txt:3: error: the same name as line 1: one snapshot for two pages\n"},
      {"name plus _new",
       [](auto& s) {
         s.write("results/shop_new", bigPage());  // the snapshot of line 1, no leftover
         watch(s, "shop_new\nprintf 2\nshop\nprintf 1\n");
       },
       "curlfile.txt:1: error: the name of line 3 plus _new: each run of line 3 writes its new snapshot over this "
       "page's\n"},
      {"leftover _new",
       [](auto& s) {
         // A stored snapshot large enough to be scored keeps the size note away, so that the
         // leftover beside it is the only finding.
         s.write("results/p", bigPage());
         s.write("results/p_new", "x");
         watch(s, "p\nprintf x\n");
       },
       "results/p_new: error: a new snapshot left behind by a run that was stopped or could not rename it\n"},
      {"leftover _new of a page no longer listed, and in a subdirectory",
       [](auto& s) {
         // The search goes down into subdirectories and does not depend on the list: "gone" has no
         // entry, "sub/p" has one, and both leftovers are reported in the same words.
         s.mkdir("results/sub");
         s.write("results/gone_new", "x");
         s.write("results/sub/p_new", "x");
         watch(s, "sub/p\nprintf x\n");
       },
       "results/gone_new: error: a new snapshot left behind by a run that was stopped or could not rename it\n"
       "results/sub/p_new: error: a new snapshot left behind by a run that was stopped or could not rename it\n"},
      {"_new of an empty name",
       [](auto& s) {
         // An empty name plus "_new" gives this path. The list here is sound again, so the file is
         // what an earlier blank line left, and it has to be recognised by its name alone.
         s.write("results/_new", "");
         watch(s, "p\nprintf x\n");
       },
       "results/_new: error: the new snapshot of an entry with an empty name (a blank line in curlfile.txt), left "
       "by every run, which cannot rename it over the directory results/: remove the blank line, then this file\n"},
      {"_new of a name ending in /",
       [](auto& s) {
         s.mkdir("results/sub");
         // The name "sub/" plus "_new" gives this path. No entry "sub/" is listed any more, so the
         // finding works the name out from where the file lies.
         s.write("results/sub/_new", "");
         watch(s, "p\nprintf x\n");
       },
       "results/sub/_new: error: the new snapshot of the entry \"sub/\", left by every run, which cannot rename it "
       "over the directory results/sub/: remove the entry, then this file\n"},
      {"curl without a time limit", [](auto& s) { watch(s, "p\ncurl -fsS https://example.org/\n"); },
       "curlfile.txt:2: warning: curl without --max-time: a server that never answers holds this run, and every "
       "later one, for good\n"},
      {"curl without --fail", [](auto& s) { watch(s, "p\ncurl -sS -m 60 https://example.org/\n"); },
       "curlfile.txt:2: warning: curl without --fail: an HTTP error page is stored as the page\n"},
      {"file missing", [](auto& s) { watch(s, "p\ncat p.html\n"); },
       "curlfile.txt:2: warning: p.html is missing, so the page is empty\n"},
      {"snapshot a directory",
       [](auto& s) {
         // A directory where the snapshot belongs is only a warning, but the loop below still
         // expects exit status 1 for it.
         s.mkdir("results/p");
         watch(s, "p\nprintf x\n");
       },
       "results/p: warning: not a regular file: it cannot be scored, and a run replaces it\n"},
      {"log a directory",
       [](auto& s) {
         // The log of page p is diff/p_diff, so a directory of that name takes its place.
         s.mkdir("diff/p_diff");
         watch(s, "p\nprintf x\n");
       },
       "diff/p_diff: warning: not a regular file: changes cannot be logged in it\n"},
  };
}

TEST(Check, ACleanDirectoryGivesNoOutput) {
  Sandbox sandbox;
  clean(sandbox);
  // Taken after the setup and before the check, so that a difference later on can only come from
  // the check itself.
  const auto before = tree(sandbox);
  const RunOutcome outcome = sandbox.runBinary(Check, {});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  // No output goes together with status 0, so a cron job running the check on a sound setup has
  // nothing to mail.
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(tree(sandbox), before);
}

TEST(Check, EachBrokenDirectoryGivesItsFinding) {
  // The expectations in the loop do not end the test, so one run shows each row that fails, named
  // by its "what".
  for (const BrokenCase& c : brokenCases()) {
    Sandbox sandbox;
    c.setUp(sandbox);
    // Has to follow setUp, or the files that the row itself creates would count as changes made by
    // the check.
    const auto before = tree(sandbox);
    const RunOutcome outcome = sandbox.runBinary(Check, {});
    EXPECT_EQ(outcome.out, c.findings) << c.what;
    EXPECT_EQ(outcome.err, "") << c.what;
    // The same status holds for errors and warnings: rows whose only finding is a warning expect 1
    // as well.
    EXPECT_EQ(outcome.status, 1) << c.what;
    EXPECT_EQ(tree(sandbox), before) << c.what;
  }
}

// Notes tell what the pages do, which no change of the setup clears: they
// are printed, and leave the exit status 0 for cron.
TEST(Check, NotesAreNoMistakes) {
  const struct {
    const char* what;
    std::function<void(const Sandbox&)> setUp;
    std::string findings;
  } cases[] = {
      {"small snapshot",
       [](auto& s) {
         // Exactly 12 bytes, with no newline at the end: 3 for the opening tag, 1 for the newline,
         // 3 for the indented x, 1 for the newline and 4 for the closing tag. The expected note
         // quotes this number.
         s.write("results/p", "<p>\n  x\n</p>");
         watch(s, "p\nprintf x\n");
       },
       "results/p: note: snapshot of 12 bytes, under 4096: it cannot be scored (always 0), so changes show by its "
       "diff alone\n"},
      {"empty snapshot",
       [](auto& s) {
         // Zero bytes are also under 4096, but get a note of their own, since the likely cause is
         // a failed fetch and not a small page. The curl command has both -f and -m, which keeps
         // the curl warnings out.
         s.write("results/p", "");
         watch(s, "p\ncurl -fsS -m 60 https://example.org/\n");
       },
       "results/p: note: snapshot of 0 bytes: the last fetch printed nothing (a failed fetch?); pagewatch-check "
       "--try p shows what it prints now\n"},
      {"page not fetched ahead",
       [](auto& s) {
         // The directory exists and only the file is missing. A missing file under pages/ is a
         // note, because pagewatch-fetch may still bring it; the "file missing" row above, with
         // p.html outside pages/, is a warning with status 1.
         s.mkdir("pages");
         watch(s, "p\ncat pages/p\n");
       },
       "curlfile.txt:2: note: pages/p is missing, so the page is empty: pagewatch-fetch has not fetched it yet, or "
       "could not\n"},
  };
  for (const auto& c : cases) {
    Sandbox sandbox;
    c.setUp(sandbox);
    const RunOutcome outcome = sandbox.runBinary(Check, {});
    EXPECT_EQ(outcome.out, c.findings) << c.what;
    EXPECT_EQ(outcome.status, 0) << c.what;
    // Beside one mistake, the status is the mistake's.
    ::chmod(sandbox.path("diff").c_str(), 0777);
    // Making diff/ writable by others adds a warning to the note that is already there. Only the
    // status is compared, as the point is that notes do not hide a mistake.
    EXPECT_EQ(sandbox.runBinary(Check, {}).status, 1) << c.what;
  }
}

// A sound setup after real runs: a page under 4 KB, a page whose fetch
// failed, and a page that can be scored give notes and exit status 0.
TEST(Check, ASoundSetupWithSmallPagesPasses) {
  Sandbox sandbox;
  sandbox.write("big.html", bigPage());
  // The page is 12 bytes here but is stored as 16, as the note below says: the text goes on a line
  // of its own, indented by two blanks, which adds two blanks and two newlines.
  sandbox.write("small.html", "<p>48.00</p>");
  // The third page asks for a port on the local machine. With nothing listening there, curl fails
  // at once and without a network, and its snapshot is stored empty.
  sandbox.watch("big\ncat big.html\nsmall\ncat small.html\ndown\ncurl -fsS --max-time 5 http://127.0.0.1:9/\n");
  ASSERT_EQ(sandbox.run().status, 0);
  // The second run finds snapshots already stored, so the check sees the state of a setup in use.
  // A new snapshot left behind by either run would appear as an extra finding.
  ASSERT_EQ(sandbox.run().status, 0);
  const RunOutcome outcome = sandbox.runBinary(Check, {});
  // Notes follow the order of the watch list; "big" can be scored and gets none.
  EXPECT_EQ(outcome.out,
            "results/small: note: snapshot of 16 bytes, under 4096: it cannot be scored (always 0), so changes show "
            "by its diff alone\n"
            "results/down: note: snapshot of 0 bytes: the last fetch printed nothing (a failed fetch?); "
            "pagewatch-check --try down shows what it prints now\n");
  EXPECT_EQ(outcome.status, 0);
}

// What a real run makes of a blank line: the entry with an empty name
// leaves results/_new behind at every run, which the check traces to it.
TEST(Check, ARunAfterABlankLine) {
  Sandbox sandbox;
  sandbox.watch("a\nprintf a\n\nb\nprintf b\n");
  // The run itself reports success in spite of the blank line, which leaves it to the check to
  // point the mistake out.
  ASSERT_EQ(sandbox.run().status, 0);
  // The last finding depends on this file, so the test stops here if the run did not leave it.
  ASSERT_TRUE(sandbox.exists("results/_new"));
  const RunOutcome outcome = sandbox.runBinary(Check, {});
  EXPECT_EQ(outcome.out,
            "curlfile.txt:3: error: blank line: read as an empty name, and pairs every line after it off by one: "
            "names read as commands (\"b\") and commands as names (\"printf b\"); remove the line\n"
            "results/a: note: snapshot of 1 byte, under 4096: it cannot be scored (always 0), so changes show by its "
            "diff alone\n"
            "results/_new: error: the new snapshot of an entry with an empty name (a blank line in curlfile.txt), "
            "left by every run, which cannot rename it over the directory results/: remove the blank line, then "
            "this file\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST(Check, ANameThatLeavesResultsThroughALink) {
  Sandbox sandbox;
  sandbox.mkdir("elsewhere");
  // A relative link is resolved from the directory that holds it, so "../elsewhere" seen from
  // results/ is the directory just made beside results/.
  ASSERT_EQ(::symlink("../elsewhere", sandbox.path("results/out").c_str()), 0);
  // The name has no ".." in it, so it passes the check on the spelling of names; only following
  // the link shows that the page would be stored outside.
  sandbox.watch("out/page\nprintf x\n");
  // The finding prints the resolved path. The sandbox may itself lie behind a link, so the
  // expected path is resolved in the same way.
  const std::string target = std::filesystem::canonical(sandbox.path("elsewhere")).string();
  const RunOutcome outcome = sandbox.runBinary(Check, {});
  EXPECT_EQ(outcome.out, "curlfile.txt:1: error: results/out leaves results/: it is " + target + "\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST(Check, ResultsThatTheUserCannotWrite) {
  const auto user = testing_support::otherUser();
  // Root passes the permission checks on files, so running as root would never show a directory
  // that cannot be written.
  if (!user) GTEST_SKIP() << "no user other than root to run as (root may write anywhere)";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  Sandbox sandbox;
  sandbox.watch("p\nprintf x\n");
  // The other user gets what the check needs, except results/, which keeps its owner. That leaves
  // results/ as the only thing to complain about.
  for (const char* p : {".", "diff", "curlfile.txt"})
    ASSERT_EQ(::chown(sandbox.path(p).c_str(), user->first, user->second), 0) << p;
  // setpriv changes the user and group and then becomes the check, so the output and the status
  // are the check's own. Clearing the supplementary groups matters: a group kept from the caller
  // could still give write access to results/.
  const RunOutcome outcome = sandbox.runBinary(
      "/usr/bin/setpriv",
      {"--reuid=" + std::to_string(user->first), "--regid=" + std::to_string(user->second), "--clear-groups", Check});
  EXPECT_EQ(outcome.out, "results: error: not writable: every run stores nothing and reports nothing\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST(Check, ANewSnapshotOfARunInProgressIsNoLeftover) {
  Sandbox sandbox;
  sandbox.write("results/p", bigPage());
  // The same files as in the "leftover _new" row above, which gives an error; the lock taken below
  // is the only difference.
  sandbox.write("results/p_new", "x");
  sandbox.watch("p\nprintf x\n");
  // A lock made with flock belongs to this open descriptor, so the check, which opens the
  // directory for itself, finds it taken. O_CLOEXEC keeps the descriptor from being passed on to
  // the program started below.
  const int results = ::open(sandbox.path("results").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(results, LOCK_EX), 0);  // as a run holds it
  // The lock is held until the close after this line, so the check must not wait for it: waiting
  // would hang the test.
  const RunOutcome outcome = sandbox.runBinary(Check, {});
  ::close(results);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST(CheckTry, ShowsTheSnapshotARunWouldStoreAndTouchesNothing) {
  Sandbox sandbox;
  sandbox.write("page.html", bigPage());
  sandbox.write("small.html", "<p>x</p>");
  // "true" succeeds and prints nothing, which gives the case of a command without a page.
  sandbox.watch("big\ncat page.html\nsmall\ncat small.html\nnothing\ntrue\n");
  sandbox.run();
  const std::string stored = sandbox.read("results/big");
  // A log with a record in it makes the comparison at the end notice an appended or rewritten log,
  // not just a newly created one.
  sandbox.write("diff/big_diff", "a record\n");
  const auto before = tree(sandbox);
  const RunOutcome big = sandbox.runBinary(Check, {"--try", "big"});
  // The snapshot alone goes to standard output, byte for byte as a run stored it, and the summary
  // goes to standard error, so the output can be piped or saved. The page has not changed since
  // the run, hence the score of 100.
  EXPECT_EQ(big.out, stored);
  EXPECT_EQ(big.err, "pagewatch-check: big: " + std::to_string(stored.size()) +
                         " bytes, can be scored; scores 100 against results/big\n");
  EXPECT_EQ(big.status, 0);
  const RunOutcome small = sandbox.runBinary(Check, {"--try", "small"});
  EXPECT_EQ(small.out, "<p>\n  x\n</p>");
  EXPECT_EQ(
      small.err,
      "pagewatch-check: small: 12 bytes, under 4096: cannot be scored (always 0), so changes show by its diff alone\n");
  EXPECT_EQ(sandbox.runBinary(Check, {"--try", "nothing"}).err,
            "pagewatch-check: nothing: 0 bytes: the command printed no page\n");
  // An unknown name is a failure with status 1, unlike a page that is small and still gets shown.
  const RunOutcome unknown = sandbox.runBinary(Check, {"--try", "news"});
  EXPECT_EQ(unknown.err, "pagewatch-check: no entry named news in curlfile.txt\n");
  EXPECT_EQ(unknown.status, 1);
  // One comparison at the end covers the four --try calls above.
  EXPECT_EQ(tree(sandbox), before);
}

// The rules file beside the clean directory, whose stored snapshots are
// results/news and results/local (no line of either holds "<nav"); fetched
// and timed have none.
struct RulesCase {
  const char* what;
  std::string rules;
  // Empty for a rules file without mistakes; the loop then expects status 0 instead of 1.
  std::string findings;
};

std::vector<RulesCase> rulesCases() {
  return {
      {"unknown word", "page news\nignroe x\n", "pagewatch.rules:2: error: unknown word \"ignroe\"\n"},
      {"missing argument", "ignore\n", "pagewatch.rules:1: error: ignore needs an argument\n"},
      {"extra argument", "# a comment\n\nonly-added yes\n",
       "pagewatch.rules:3: error: only-added takes no argument, not \"yes\"\n"},
      {"ERE that does not compile", "ignore a\nignore (\n",
       "pagewatch.rules:2: error: ignore \"(\" does not compile: Unmatched ( or \\(\n"},
      {"number under its range", "alert-after 0\n",
       "pagewatch.rules:1: error: alert-after takes a number of runs from 1 to 100000, not \"0\"\n"},
      {"number over its range", "page local\nremind-every 100001\n",
       "pagewatch.rules:2: error: remind-every takes a number of runs from 0 to 100000, not \"100001\"\n"},
      {"notify without a URL", "notify ops@example.org\n",
       "pagewatch.rules:1: error: notify takes an Apprise URL, SCHEME://..., not \"ops@example.org\"\n"},
      {"CRLF", "ignore-space\r\n",
       "pagewatch.rules:1: error: the line ends in a carriage return (a file saved with CRLF line ends)\n"},
      {"page naming no entry", "page news\npage blog\nonly-added\n",
       "pagewatch.rules:2: error: page \"blog\" names no entry of curlfile.txt\n"},
      {"page name with blanks at its end", "page news \nonly-added\n",
       "pagewatch.rules:1: error: page \"news \" names no entry of curlfile.txt: the blanks at its end are part of "
       "the name\n"},
      {"within matching nothing of its page", "page news\nwithin <nav\npage local\nwithin <p\n",
       "pagewatch.rules:2: error: within \"<nav\" matches no line of results/news: its changes are shown whole\n"},
      {"within before any page holds for every page it is not set again for", "within <nav\npage local\nwithin <body\n",
       "pagewatch.rules:1: error: within \"<nav\" matches no line of results/news: its changes are shown whole\n"},
      {"in line order", "page nowhere\nwithin <nav\npage news\nwithin <nav\nbogus\n",
       "pagewatch.rules:1: error: page \"nowhere\" names no entry of curlfile.txt\n"
       "pagewatch.rules:4: error: within \"<nav\" matches no line of results/news: its changes are shown whole\n"
       "pagewatch.rules:5: error: unknown word \"bogus\"\n"},
      {"a good file", "ignore-space\nignore nonce=\"[^\"]*\"\npage news\npage local\nwithin <body\n", ""},
  };
}

TEST(CheckRules, EachMistakeWithItsLine) {
  for (const RulesCase& c : rulesCases()) {
    Sandbox sandbox;
    // The sound directory gives no output by itself, so whatever is printed comes from the rules
    // file written next.
    clean(sandbox);
    sandbox.write("pagewatch.rules", c.rules);
    const auto before = tree(sandbox);
    const RunOutcome outcome = sandbox.runBinary(Check, {});
    EXPECT_EQ(outcome.out, c.findings) << c.what;
    EXPECT_EQ(outcome.err, "") << c.what;
    EXPECT_EQ(outcome.status, c.findings.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(tree(sandbox), before) << c.what;
  }
}

// Page lines are not looked up in a watch list that cannot be read, nor is
// a within tried on a page stored empty (an outage, not a broken selector);
// the file's own mistakes still show, and one that cannot be read is one.
TEST(CheckRules, WhatIsNotTried) {
  Sandbox sandbox;
  sandbox.write("pagewatch.rules", "page news\nwithin <nav\nbogus\n");
  const RunOutcome outcome = sandbox.runBinary(Check, {});
  EXPECT_EQ(outcome.out,
            "curlfile.txt: error: missing: a run has no pages to watch\n"
            "pagewatch.rules:3: error: unknown word \"bogus\"\n");
  EXPECT_EQ(outcome.status, 1);
  sandbox.watch("news\ntrue\n");
  // An empty snapshot has no line that "within" could match, so trying the rule would blame the
  // selector for a failed fetch. Only the note about the 0 bytes is expected.
  sandbox.write("results/news", "");
  sandbox.write("pagewatch.rules", "page news\nwithin <nav\n");
  EXPECT_EQ(sandbox.runBinary(Check, {}).out,
            "results/news: note: snapshot of 0 bytes: the last fetch printed nothing (a failed fetch?); "
            "pagewatch-check --try news shows what it prints now\n");
  ::unlink(sandbox.path("pagewatch.rules").c_str());
  // Opening a directory for reading succeeds on Linux and only the read fails, so this covers a
  // failure after the open. The reason printed is the system's own text for that error.
  sandbox.mkdir("pagewatch.rules");
  ::unlink(sandbox.path("results/news").c_str());
  // The empty snapshot was removed just before this, as its note would otherwise appear beside the
  // finding.
  const RunOutcome directory = sandbox.runBinary(Check, {});
  EXPECT_EQ(directory.out, "pagewatch.rules: error: cannot be read: Is a directory\n");
  EXPECT_EQ(directory.status, 1);
}

// A page with a nonce, a time of day, a price and a line of news, each of
// which has changed since its snapshot was stored.
const std::string PageBefore =
    "<html><body>\n<p nonce=\"abc\">hello</p>\n<p>Updated at 10:00</p>\n"
    "<div id=\"price\"><span>48.00</span></div>\n<p>old news</p>\n</body></html>\n";

std::string pageNow() {
  std::string page = PageBefore;
  // The first pair is spelled out so that the bare braces after it take the same type. Each old
  // text must occur in PageBefore, since replace throws when find returns npos, and the first
  // occurrence is the one changed: "old" is found in "old news" and nowhere earlier.
  for (const auto& [was, is] : {std::pair{"abc", "xyz"}, {"10:00", "11:00"}, {"48.00", "49.00"}, {"old", "new"}})
    page.replace(page.find(was), std::string(was).size(), is);
  return page;
}

const std::string WholeChange =
    "--- shop before\n+++ shop now\n@@ -1,18 +1,18 @@\n <html>\n   <body>\n-    <p nonce=\"abc\">\n"
    "+    <p nonce=\"xyz\">\n       hello\n     </p>\n     <p>\n-      Updated at 10:00\n+      Updated at 11:00\n"
    "     </p>\n     <div id=\"price\">\n       <span>\n-        48.00\n+        49.00\n       </span>\n"
    "     </div>\n     <p>\n-      old news\n+      new news\n     </p>\n   </body>\n </html>\n"
    "\\ No newline at end of file\n";

TEST(CheckTry, ShowsTheChangeUnderTheRulesAndWhatEachRuleTookOut) {
  Sandbox sandbox;
  sandbox.write("page.html", PageBefore);
  sandbox.watch("shop\ncat page.html\n");
  // Stores the old page as results/shop; the page is changed only afterwards, so --try has a
  // difference to show.
  ASSERT_EQ(sandbox.run().status, 0);
  sandbox.write("page.html", pageNow());
  // Run before a rules file exists, this gives the output that each case is compared with: the
  // same page, and the same summary with the rules' report after it.
  const RunOutcome plain = sandbox.runBinary(Check, {"--try", "shop"});
  const std::string summary = plain.err;
  ASSERT_EQ(summary.find('\n'), summary.size() - 1) << summary;
  const std::string heading = "pagewatch-check: shop: the change from results/shop under the rules:\n";
  const struct {
    const char* what;
    std::string rules, shown;
  } cases[] = {
      {"within", "page shop\nwithin <div id=\"price\"\n",
       heading + "--- shop before\n+++ shop now\n@@ -9,5 +9,5 @@\n     <div id=\"price\">\n       <span>\n"
                 "-        48.00\n+        49.00\n       </span>\n     </div>\n"
                 "pagewatch-check: shop: within \"<div id=\"price\"\" took out 6 changed lines\n"},
      {"rules in the order they act, one taking none",
       "ignore nonce=\npage shop\nignore ^Updated\nignore-space\nonly-added\n",
       heading + "--- shop before\n+++ shop now\n@@ -8,9 +8,11 @@\n     </p>\n     <div id=\"price\">\n       <span>\n"
                 "+        49.00\n       </span>\n     </div>\n     <p>\n+      new news\n     </p>\n   </body>\n"
                 " </html>\n\\ No newline at end of file\n"
                 "pagewatch-check: shop: ignore \"nonce=\" took out 2 changed lines\n"
                 "pagewatch-check: shop: ignore \"^Updated\" took out 2 changed lines\n"
                 "pagewatch-check: shop: ignore-space took out none\n"
                 "pagewatch-check: shop: only-added took out 2 changed lines\n"},
      {"within matching nothing", "page shop\nwithin <div id=\"nope\"\n",
       heading + WholeChange +
           "pagewatch-check: pagewatch.rules:2: within \"<div id=\"nope\"\" matches no line of shop before or now: "
           "the change is shown whole\n"},
      {"noise", "page shop\nignore .\n",
       "pagewatch-check: shop: under the rules, nothing is left of the change from results/shop: noise\n"
       "pagewatch-check: shop: ignore \".\" took out 8 changed lines\n"},
      {"a wrong line", "page shop\nignroe .\nignore-space\n",
       "pagewatch-check: pagewatch.rules: 1 wrong line left out: see pagewatch-check\n" + heading + WholeChange +
           "pagewatch-check: shop: ignore-space took out none\n"},
      {"no line rules", "page shop\nalert-after 3\nnotify json://localhost/\n", ""},
      {"rules of another page only", "page other\nonly-added\n", ""},
  };
  for (const auto& c : cases) {
    // One sandbox serves the whole loop: each case overwrites the rules file, and the tree
    // comparison at the end shows that --try left nothing behind for the next case.
    sandbox.write("pagewatch.rules", c.rules);
    const auto before = tree(sandbox);
    const RunOutcome outcome = sandbox.runBinary(Check, {"--try", "shop"});
    // Rules change only the report on standard error; the page is printed whole even when they
    // call its change noise.
    EXPECT_EQ(outcome.out, plain.out) << c.what;
    EXPECT_EQ(outcome.err, summary + c.shown) << c.what;
    EXPECT_EQ(outcome.status, 0) << c.what;
    EXPECT_EQ(tree(sandbox), before) << c.what;
  }
}

// A FIFO with no writer would block a read for good: at the watch list it is
// a finding, or the message that --try cannot read the list; at a stored
// snapshot, --try shows the page and says so in place of its score; at the
// rules file, a finding, or --try's word after its summary.
TEST(Check, AFifoIsNamedNeverWaitedFor) {
  Sandbox sandbox;
  sandbox.write("page.html", bigPage());
  sandbox.watch("big\ncat page.html\n");
  ASSERT_EQ(sandbox.run().status, 0);
  const std::string stored = sandbox.read("results/big");
  // What matters is whether the page can still be shown. Without the list --try has no command to
  // run and gives status 1; without the stored snapshot or the rules it prints the page, says what
  // it could not read and gives 0. The plain check counts an unreadable rules file as a mistake,
  // with status 1.
  const struct {
    std::string fifo;
    std::vector<std::string> args;
    std::string out, err;
    int status;
  } cases[] = {
      {"curlfile.txt",
       {},
       "curlfile.txt: error: not a regular file: not read here, so as not to wait for a "
       "writer or take the list from a run\n",
       "",
       1},
      {"curlfile.txt", {"--try", "big"}, "", "pagewatch-check: cannot read curlfile.txt: not a regular file\n", 1},
      {"results/big",
       {"--try", "big"},
       stored,
       "pagewatch-check: big: " + std::to_string(stored.size()) +
           " bytes, can be scored; cannot read results/big: not a regular file\n",
       0},
      {"pagewatch.rules", {}, "pagewatch.rules: error: cannot be read: not a regular file\n", "", 1},
      {"pagewatch.rules",
       {"--try", "big"},
       stored,
       "pagewatch-check: big: " + std::to_string(stored.size()) +
           " bytes, can be scored; scores 100 against results/big\npagewatch-check: pagewatch.rules: not a regular "
           "file\n",
       0}};
  for (const auto& c : cases) {
    // Has to be read before the FIFO takes the name, since reading the FIFO would block the test
    // itself.
    const std::string was = sandbox.read(c.fifo);
    sandbox.fifo(c.fifo);
    // The check runs under a limit of 20 seconds. If it did wait for a writer, timeout would stop
    // it and exit with 124, which no row expects, so the row fails instead of hanging the test
    // run.
    std::vector<std::string> args = {"20", Check};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunOutcome outcome = sandbox.runBinary("/usr/bin/timeout", args);
    // The number of arguments tells apart the rows that share a FIFO: 0 is the plain check, 2 is
    // --try.
    EXPECT_EQ(outcome.out, c.out) << c.fifo << " " << c.args.size();
    EXPECT_EQ(outcome.err, c.err) << c.fifo << " " << c.args.size();
    EXPECT_EQ(outcome.status, c.status) << c.fifo << " " << c.args.size();
    ::unlink(sandbox.path(c.fifo).c_str());
    // The FIFO must be removed first, as opening it for writing would wait for a reader. Putting
    // the old content back gives the next row its watch list and snapshot again.
    sandbox.write(c.fifo, was);
  }
}

}  // namespace
