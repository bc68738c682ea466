// SPDX-License-Identifier: MIT
// The run loop, the command runner and the snapshot store, end to end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "support/faults.h"
#include "support/sandbox.h"

namespace {

using namespace std::literals;
using testing_support::Sandbox;
using testing_support::TempDir;

// "missing" matches neither branch, so that sandbox gets no watch list at all. In the third case a
// directory stands where the list would be, so reading it fails. All three must end alike, with
// status 0.
TEST(RunLoop, WithoutAUsableWatchListPrintsOneLineFeedAndTouchesNothing) {
  for (const char* kind : {"missing", "empty", "directory"}) {
    Sandbox sandbox;
    if (kind == "empty"sv) sandbox.watch("");
    if (kind == "directory"sv) sandbox.mkdir("curlfile.txt");
    auto outcome = sandbox.run();
    EXPECT_EQ(outcome.out, "\n") << kind;
    EXPECT_EQ(outcome.err, "") << kind;
    EXPECT_EQ(outcome.status, 0) << kind;
    EXPECT_TRUE(sandbox.listing("results").empty()) << kind;
    EXPECT_TRUE(sandbox.listing("diff").empty()) << kind;
  }
}

TEST(RunLoop, FirstRunStoresTheSnapshotWithoutReportOrLog) {
  Sandbox sandbox;
  sandbox.watch("news\nprintf hello\n");
  auto outcome = sandbox.run();
  EXPECT_EQ(outcome.out, "\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(sandbox.read("results/news"), "hello");
  EXPECT_EQ(sandbox.listing("results"), std::set<std::string>{"news"});
  EXPECT_TRUE(sandbox.listing("diff").empty());
}

TEST(RunLoop, PairsLinesByPositionBlankLinesIncluded) {
  Sandbox sandbox;
  sandbox.watch("a\nprintf A\n\nprintf b\nprintf B\n");
  sandbox.run();
  // Entries (a, printf A), (empty name, printf b) and (printf B, empty command).
  EXPECT_EQ(sandbox.read("results/a"), "A");
  EXPECT_EQ(sandbox.read("results/_new"), "b");  // cannot be renamed onto results/ itself
  EXPECT_EQ(sandbox.read("results/printf B"), "");
  EXPECT_EQ(sandbox.listing("results"), (std::set<std::string>{"a", "_new", "printf B"}));
}

TEST(RunLoop, CrlfWatchListKeepsTheCarriageReturns) {
  Sandbox sandbox;
  // BASH_EXECUTION_STRING holds the text given to bash -c, and the expansion takes its last
  // character, here the carriage return. The closing # turns that character into a comment, so tr
  // does not get it as an argument. od prints it as " 0d", and tr strips the blank and the line
  // feed.
  sandbox.watch("a\r\nprintf %s \"${BASH_EXECUTION_STRING: -1}\" | od -An -tx1 | tr -d ' \\n' #\r\n");
  sandbox.run();
  EXPECT_EQ(sandbox.listing("results"), std::set<std::string>{"a\r"});
  EXPECT_EQ(sandbox.read("results/a\r"), "0d");
}

TEST(RunLoop, NamesAreUsedByteForByte) {
  Sandbox sandbox;
  // Only results/sub exists beforehand. The third entry names a directory that nobody made, and
  // pagewatch must not create it.
  sandbox.mkdir("results/sub");
  sandbox.watch(" sp ace \nprintf 1\nsub/page\nprintf 2\nnosub/page\ntouch ran\n");
  sandbox.run();
  EXPECT_EQ(sandbox.read("results/ sp ace "), "1");
  EXPECT_EQ(sandbox.read("results/sub/page"), "2");
  EXPECT_FALSE(sandbox.exists("results/nosub"));
  EXPECT_TRUE(sandbox.exists("ran"));  // the command runs even where nothing is stored
}

TEST(RunLoop, TheSameNameTwiceEndsWithTheSecondPage) {
  Sandbox sandbox;
  sandbox.watch("p\nprintf first\np\nprintf second\n");
  sandbox.run();
  EXPECT_EQ(sandbox.read("results/p"), "second");
  EXPECT_EQ(sandbox.listing("results"), std::set<std::string>{"p"});
}

TEST(RunLoop, MissingResultsDirectoryStoresNothingButStillRuns) {
  Sandbox sandbox(false);
  sandbox.watch("p\ntouch ran; printf x\n");
  auto outcome = sandbox.run();
  EXPECT_EQ(outcome.out, "\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(sandbox.exists("ran"));
  EXPECT_FALSE(sandbox.exists("results"));
}

TEST(RunLoop, EmptyPathGivesEveryPageAnEmptySnapshot) {
  Sandbox sandbox;
  sandbox.watch("p\nprintf x\n");
  // printf is built into bash and needs no PATH, so an empty snapshot means that bash itself was
  // not found. The unset PATH below must give the same, although execvp would then search a
  // default path.
  auto outcome = sandbox.run({{"PATH", ""}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(sandbox.read("results/p"), "");
  Sandbox unset;
  unset.watch("p\nprintf x\n");
  unset.run({}, {"PATH"});
  EXPECT_EQ(unset.read("results/p"), "");
}

TEST(Runner, CapturesOutputWhateverItHolds) {
  Sandbox sandbox;
  // Each entry covers one case. cat returns only if standard input ends. The background subshell
  // holds the pipe open after bash has exited, so reading must go on to end of file to get "late".
  // The last one writes to standard error alone and exits with 4, yet its empty snapshot is stored
  // and nothing reaches pagewatch's own standard error.
  sandbox.watch(
      "stdin\ncat; printf done\n"
      "nul\nprintf 'a\\0b'\n"
      "late\n(sleep 0.5; printf late) & printf early\n"
      "errors\necho only-errors >&2; exit 4\n");
  auto outcome = sandbox.run();
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(sandbox.read("results/stdin"), "done");
  EXPECT_EQ(sandbox.read("results/nul"), "a\0b"s);
  EXPECT_EQ(sandbox.read("results/late"), "earlylate");
  EXPECT_EQ(sandbox.read("results/errors"), "");
}

TEST(Runner, HundredMegabytesOfOutputAreStoredWhole) {
  Sandbox sandbox;
  sandbox.watch("big\nhead -c 100000000 /dev/zero\n");
  EXPECT_EQ(sandbox.run().status, 0);
  EXPECT_EQ(std::filesystem::file_size(sandbox.path("results/big")), 100000000u);
}

TEST(Runner, ChildrenInheritNoDescriptorOfOurs) {
  Sandbox sandbox;
  sandbox.watch("fds\nls /proc/self/fd | tr '\\n' ' '\n");
  // Stays open across the start of pagewatch, so a runner that passed on what it inherited would
  // show one more number in the listing.
  int inherited = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
  sandbox.run();
  ::close(inherited);
  EXPECT_EQ(sandbox.read("results/fds"), "0 1 2 3 ");  // 3 is ls's own listing
}

TEST(Runner, NulBytesNeverCutANameOrCommandShort) {
  Sandbox sandbox;
  // The s suffix makes the literal a std::string of its full length; as a plain C string the list
  // would end after the first "a".
  sandbox.watch("a\0b\nprintf x\na\nprintf y\ncmd\nprintf 'hi\0there'\n"s);
  auto outcome = sandbox.run();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(sandbox.read("results/a"), "y");   // never written as "a" by the first entry
  EXPECT_EQ(sandbox.read("results/cmd"), "");  // the command could not be started
  EXPECT_EQ(sandbox.listing("results"), (std::set<std::string>{"a", "cmd"}));
}

TEST(SnapshotStore, StoresTheNormalisedLayout) {
  Sandbox sandbox;
  sandbox.write("page.html",
                "<!DOCTYPE html>\n<HTML>\n<head>\n<title>Prices</title>\n<style>p { color: red; }</style>\n"
                "</head>\n<body>\n<p class=\"x\">Total: 5 &euro;<br>\r\nincl. tax</P>\n</body>\n</html>\n");
  sandbox.watch("prices\ncat page.html\n");
  sandbox.run();
  // Tags are lowercased and each level indents by two spaces. A semicolon or brace in text breaks
  // the line, which is why "&euro;" is followed by an empty line before <br>. The carriage return
  // is gone, and no line feed follows </html>.
  EXPECT_EQ(sandbox.read("results/prices"),
            "<!DOCTYPE html>\n<html>\n  <head>\n    <title>\n      Prices\n    </title>\n"
            "    <style>\n      p {\n color: red;\n }\n\n    </style>\n  </head>\n  <body>\n"
            "    <p class=\"x\">\n      Total: 5 &euro;\n\n      <br>\n      incl. tax\n    </p>\n"
            "  </body>\n</html>");
}

TEST(SnapshotStore, TheCommandRunsThenTheNewSnapshotIsWrittenWholeThenDiffThenTheRename) {
  Sandbox sandbox;
  // A snapshot stored by hand makes the first run a comparison, so diff is called at once.
  sandbox.write("results/p", "stored");
  // diff, found first on PATH, notes what both snapshots hold while it runs.
  sandbox.mkdir("bin");
  // ${PATH#*:} drops the first PATH entry, this script's own directory, before the exec. Without
  // that the script would find and start itself again without end.
  sandbox.write("bin/diff",
                "#!/bin/bash\n{ echo \"diff $*\"; cat results/p_new; echo; cat results/p; echo; } >>seen\n"
                "PATH=${PATH#*:} exec diff \"$@\"\n");
  ASSERT_EQ(::chmod(sandbox.path("bin/diff").c_str(), 0755), 0);
  sandbox.watch(
      "p\n{ test -e results/p_new && echo new early || echo no new; cat results/p; echo; } >>seen; "
      "printf '<p>a;b</p>'\n");
  auto outcome = sandbox.run({{"PATH", sandbox.path("bin") + ":" + std::getenv("PATH")}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "./results/p: 0\n\n");
  // The lines stand in the order of events: the command saw no p_new and the old snapshot, then
  // diff saw the complete new page beside the old one.
  EXPECT_EQ(sandbox.read("seen"), "no new\nstored\ndiff ./results/p_new ./results/p\n<p>\n  a;\nb\n</p>\nstored\n");
  EXPECT_EQ(sandbox.read("results/p"), "<p>\n  a;\nb\n</p>");
  EXPECT_FALSE(sandbox.exists("results/p_new"));
  // diff gets the new snapshot first and the stored one second, so lines of the old page are
  // marked with ">".
  EXPECT_NE(sandbox.read("diff/p_diff").find("> stored\n"), std::string::npos);
}

TEST(SnapshotStore, APartlyWrittenNewSnapshotNeverReplacesTheStoredOne) {
  Sandbox sandbox;
  sandbox.write("results/page", "stored");
  // The page outgrows the file size limit; the change log's record does not.
  sandbox.watch("page\nseq 1 10000\n");
  TempDir io;
  // The limit of 4096 bytes is far below the 48894 that seq prints. PagewatchRun ignores SIGXFSZ
  // under such a limit, so the write fails with EFBIG instead of a signal ending the run. run is
  // declared after io and so is destroyed before the directory that holds its output files.
  testing_support::PagewatchRun run(sandbox.path("."), io / "out", io / "err", std::nullopt, {.fileSize = 4096});
  EXPECT_EQ(run.wait(), 0);
  EXPECT_EQ(testing_support::readText(io / "err"), "");
  EXPECT_EQ(sandbox.read("results/page"), "stored");
  EXPECT_FALSE(sandbox.exists("results/page_new"));
}

}  // namespace
