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

const std::string Check = PAGEWATCH_CHECK_BINARY;

// A page whose snapshot is large and varied enough to be scored.
std::string bigPage() {
  std::string page = "<html><body>\n";
  for (int i = 0; i < 400; ++i) page += "<p>item " + std::to_string(i * 7919 % 1000) + "</p>\n";
  return page + "</body></html>\n";
}

void clean(const Sandbox& s) {
  s.mkdir("pages");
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
  std::function<void(const Sandbox&)> setUp;
  std::string findings;
};

void watch(const Sandbox& s, const std::string& list) { s.watch(list); }

std::vector<BrokenCase> brokenCases() {
  const std::string a251(251, 'a'), a252(252, 'a');
  return {
      {"no results/",
       [](auto& s) {
         ::rmdir(s.path("results").c_str());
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
      {"blank line", [](auto& s) { watch(s, "a\nprintf a\n\nb\nprintf b\n"); },
       "curlfile.txt:3: error: blank line: lines pair by position, name then command, so it shifts the pairing\n"
       "curlfile.txt:5: error: unpaired last line: a name without a command line\n"},
      {"empty name", [](auto& s) { watch(s, "\nprintf x\n"); },
       "curlfile.txt:1: error: blank line: lines pair by position, name then command, so it shifts the pairing\n"},
      {"unpaired last line", [](auto& s) { watch(s, "a\nprintf a\nb"); },
       "curlfile.txt:3: error: unpaired last line: a name without a command line\n"},
      {"blank line in a CRLF list", [](auto& s) { watch(s, "\r\na\r\nprintf a\r\n"); },
       "curlfile.txt:1: error: blank line: lines pair by position, name then command, so it shifts the pairing\n"
       "curlfile.txt:1: error: line ends in a carriage return (and 2 more lines), saved with CRLF line ends? The "
       "CR stays part of the name or command; convert with sed -i 's/\\r$//' curlfile.txt\n"
       "curlfile.txt:3: error: unpaired last line: a name without a command line\n"},
      {"NUL in a name", [](auto& s) { watch(s, std::string("a\0b\nprintf x\n", 13)); },
       "curlfile.txt:1: error: name holds a NUL byte: nothing can be stored\n"},
      {"name .", [](auto& s) { watch(s, ".\nprintf x\n"); },
       "curlfile.txt:1: error: name ends in \"/\", \".\" or \"..\": its snapshot would be a directory\n"},
      {"name ending in /",
       [](auto& s) {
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
         s.mkdir("results/a");
         s.mkdir("results/b");
         watch(s, "a/x\nprintf 1\nb/x\nprintf 2\n");
       },
       "curlfile.txt:3: error: shares its change log diff/x_diff with line 1\n"},
      {"the same name twice", [](auto& s) { watch(s, "p\nprintf 1\np\nprintf 2\n"); },
       "curlfile.txt:3: error: the same name as line 1: one snapshot for two pages\n"},
      {"name plus _new", [](auto& s) { watch(s, "shop_new\nprintf 2\nshop\nprintf 1\n"); },
       "curlfile.txt:1: error: the name of line 3 plus _new: each run of line 3 writes its new snapshot over this "
       "page's\n"},
      {"leftover _new",
       [](auto& s) {
         s.write("results/p", bigPage());
         s.write("results/p_new", "x");
         watch(s, "p\nprintf x\n");
       },
       "results/p_new: error: a new snapshot left behind by a run that was stopped or could not rename it\n"},
      {"curl without a time limit", [](auto& s) { watch(s, "p\ncurl -fsS https://example.org/\n"); },
       "curlfile.txt:2: warning: curl without --max-time: a server that never answers holds this run, and every "
       "later one, for good\n"},
      {"curl without --fail", [](auto& s) { watch(s, "p\ncurl -sS -m 60 https://example.org/\n"); },
       "curlfile.txt:2: warning: curl without --fail: an HTTP error page is stored as the page\n"},
      {"fetch not run",
       [](auto& s) {
         s.mkdir("pages");
         watch(s, "p\ncat pages/p\n");
       },
       "curlfile.txt:2: warning: pages/p is missing, so the page is empty: pagewatch-fetch has not fetched it yet\n"},
      {"small snapshot",
       [](auto& s) {
         s.write("results/p", "<p>\n  x\n</p>");
         watch(s, "p\nprintf x\n");
       },
       "results/p: warning: snapshot of 12 bytes, under 4096: it cannot be scored (always 0), so changes show by "
       "its diff alone\n"},
      {"snapshot a directory",
       [](auto& s) {
         s.mkdir("results/p");
         watch(s, "p\nprintf x\n");
       },
       "results/p: warning: not a regular file: it cannot be scored, and a run replaces it\n"},
      {"log a directory",
       [](auto& s) {
         s.mkdir("diff/p_diff");
         watch(s, "p\nprintf x\n");
       },
       "diff/p_diff: warning: not a regular file: changes cannot be logged in it\n"},
  };
}

TEST(Check, ACleanDirectoryGivesNoOutput) {
  Sandbox sandbox;
  clean(sandbox);
  const auto before = tree(sandbox);
  const RunOutcome outcome = sandbox.runBinary(Check, {});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(tree(sandbox), before);
}

TEST(Check, EachBrokenDirectoryGivesItsFinding) {
  for (const BrokenCase& c : brokenCases()) {
    Sandbox sandbox;
    c.setUp(sandbox);
    const auto before = tree(sandbox);
    const RunOutcome outcome = sandbox.runBinary(Check, {});
    EXPECT_EQ(outcome.out, c.findings) << c.what;
    EXPECT_EQ(outcome.err, "") << c.what;
    EXPECT_EQ(outcome.status, 1) << c.what;
    EXPECT_EQ(tree(sandbox), before) << c.what;
  }
}

TEST(Check, ANameThatLeavesResultsThroughALink) {
  Sandbox sandbox;
  sandbox.mkdir("elsewhere");
  ASSERT_EQ(::symlink("../elsewhere", sandbox.path("results/out").c_str()), 0);
  sandbox.watch("out/page\nprintf x\n");
  const std::string target = std::filesystem::canonical(sandbox.path("elsewhere")).string();
  const RunOutcome outcome = sandbox.runBinary(Check, {});
  EXPECT_EQ(outcome.out, "curlfile.txt:1: error: results/out leaves results/: it is " + target + "\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST(Check, ResultsThatTheUserCannotWrite) {
  const auto user = testing_support::otherUser();
  if (!user) GTEST_SKIP() << "no user other than root to run as (root may write anywhere)";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  Sandbox sandbox;
  sandbox.watch("p\nprintf x\n");
  for (const char* p : {".", "diff", "curlfile.txt"})
    ASSERT_EQ(::chown(sandbox.path(p).c_str(), user->first, user->second), 0) << p;
  const RunOutcome outcome = sandbox.runBinary(
      "/usr/bin/setpriv",
      {"--reuid=" + std::to_string(user->first), "--regid=" + std::to_string(user->second), "--clear-groups", Check});
  EXPECT_EQ(outcome.out, "results: error: not writable: every run stores nothing and reports nothing\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST(Check, ANewSnapshotOfARunInProgressIsNoLeftover) {
  Sandbox sandbox;
  sandbox.write("results/p", bigPage());
  sandbox.write("results/p_new", "x");
  sandbox.watch("p\nprintf x\n");
  const int results = ::open(sandbox.path("results").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(results, LOCK_EX), 0);  // as a run holds it
  const RunOutcome outcome = sandbox.runBinary(Check, {});
  ::close(results);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST(CheckTry, ShowsTheSnapshotARunWouldStoreAndTouchesNothing) {
  Sandbox sandbox;
  sandbox.write("page.html", bigPage());
  sandbox.write("small.html", "<p>x</p>");
  sandbox.watch("big\ncat page.html\nsmall\ncat small.html\nnothing\ntrue\n");
  sandbox.run();
  const std::string stored = sandbox.read("results/big");
  sandbox.write("diff/big_diff", "a record\n");
  const auto before = tree(sandbox);
  const RunOutcome big = sandbox.runBinary(Check, {"--try", "big"});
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
  const RunOutcome unknown = sandbox.runBinary(Check, {"--try", "news"});
  EXPECT_EQ(unknown.err, "pagewatch-check: no entry named news in curlfile.txt\n");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(tree(sandbox), before);
}

// A FIFO with no writer would block a read for good: at the watch list it is
// a finding, or the message that --try cannot read the list; at a stored
// snapshot, --try shows the page and says so in place of its score.
TEST(Check, AFifoIsNamedNeverWaitedFor) {
  Sandbox sandbox;
  sandbox.write("page.html", bigPage());
  sandbox.watch("big\ncat page.html\n");
  ASSERT_EQ(sandbox.run().status, 0);
  const std::string stored = sandbox.read("results/big");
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
       0}};
  for (const auto& c : cases) {
    const std::string was = sandbox.read(c.fifo);
    sandbox.fifo(c.fifo);
    std::vector<std::string> args = {"20", Check};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunOutcome outcome = sandbox.runBinary("/usr/bin/timeout", args);
    EXPECT_EQ(outcome.out, c.out) << c.fifo << " " << c.args.size();
    EXPECT_EQ(outcome.err, c.err) << c.fifo << " " << c.args.size();
    EXPECT_EQ(outcome.status, c.status) << c.fifo << " " << c.args.size();
    ::unlink(sandbox.path(c.fifo).c_str());
    sandbox.write(c.fifo, was);
  }
}

}  // namespace
