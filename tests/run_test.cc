// The run loop, the command runner and the snapshot store, end to end.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace {

using namespace std::literals;
using testing_support::Sandbox;

std::set<std::string> listing(const Sandbox& s, const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(s.path(dir)))
    names.insert(e.path().filename().string());
  return names;
}

TEST(RunLoop, WithoutAUsableWatchListPrintsOneLineFeedAndTouchesNothing) {
  for (const char* kind : {"missing", "empty", "directory"}) {
    Sandbox s;
    if (kind == "empty"sv) s.watch("");
    if (kind == "directory"sv) s.mkdir("curlfile.txt");
    auto r = s.run();
    EXPECT_EQ(r.out, "\n") << kind;
    EXPECT_EQ(r.err, "") << kind;
    EXPECT_EQ(r.status, 0) << kind;
    EXPECT_TRUE(listing(s, "results").empty()) << kind;
    EXPECT_TRUE(listing(s, "diff").empty()) << kind;
  }
}

TEST(RunLoop, FirstRunStoresTheSnapshotWithoutReportOrLog) {
  Sandbox s;
  s.watch("news\nprintf hello\n");
  auto r = s.run();
  EXPECT_EQ(r.out, "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.read("results/news"), "hello");
  EXPECT_EQ(listing(s, "results"), std::set<std::string>{"news"});
  EXPECT_TRUE(listing(s, "diff").empty());
}

TEST(RunLoop, PairsLinesByPositionBlankLinesIncluded) {
  Sandbox s;
  s.watch("a\nprintf A\n\nprintf b\nprintf B\n");
  s.run();
  // Entries (a, printf A), (empty name, printf b) and (printf B, empty command).
  EXPECT_EQ(s.read("results/a"), "A");
  EXPECT_EQ(s.read("results/_new"), "b");  // cannot be renamed onto results/ itself
  EXPECT_EQ(s.read("results/printf B"), "");
  EXPECT_EQ(listing(s, "results"), (std::set<std::string>{"a", "_new", "printf B"}));
}

TEST(RunLoop, CrlfWatchListKeepsTheCarriageReturns) {
  Sandbox s;
  s.watch("a\r\nprintf %s \"${BASH_EXECUTION_STRING: -1}\" | od -An -tx1 | tr -d ' \\n' #\r\n");
  s.run();
  EXPECT_EQ(listing(s, "results"), std::set<std::string>{"a\r"});
  EXPECT_EQ(s.read("results/a\r"), "0d");
}

TEST(RunLoop, NamesAreUsedByteForByte) {
  Sandbox s;
  s.mkdir("results/sub");
  s.watch(" sp ace \nprintf 1\nsub/page\nprintf 2\nnosub/page\ntouch ran\n");
  s.run();
  EXPECT_EQ(s.read("results/ sp ace "), "1");
  EXPECT_EQ(s.read("results/sub/page"), "2");
  EXPECT_FALSE(s.exists("results/nosub"));
  EXPECT_TRUE(s.exists("ran"));  // the command runs even where nothing is stored
}

TEST(RunLoop, TheSameNameTwiceEndsWithTheSecondPage) {
  Sandbox s;
  s.watch("p\nprintf first\np\nprintf second\n");
  s.run();
  EXPECT_EQ(s.read("results/p"), "second");
  EXPECT_EQ(listing(s, "results"), std::set<std::string>{"p"});
}

TEST(RunLoop, MissingResultsDirectoryStoresNothingButStillRuns) {
  Sandbox s(false);
  s.watch("p\ntouch ran; printf x\n");
  auto r = s.run();
  EXPECT_EQ(r.out, "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(s.exists("ran"));
  EXPECT_FALSE(s.exists("results"));
}

TEST(RunLoop, EmptyPathGivesEveryPageAnEmptySnapshot) {
  Sandbox s;
  s.watch("p\nprintf x\n");
  auto r = s.run({{"PATH", ""}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.read("results/p"), "");
  Sandbox unset;
  unset.watch("p\nprintf x\n");
  unset.run({}, {"PATH"});
  EXPECT_EQ(unset.read("results/p"), "");
}

TEST(Runner, CapturesOutputWhateverItHolds) {
  Sandbox s;
  s.watch(
      "stdin\ncat; printf done\n"
      "nul\nprintf 'a\\0b'\n"
      "late\n(sleep 0.5; printf late) & printf early\n"
      "errors\necho only-errors >&2; exit 4\n");
  auto r = s.run();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(s.read("results/stdin"), "done");
  EXPECT_EQ(s.read("results/nul"), "a\0b"s);
  EXPECT_EQ(s.read("results/late"), "earlylate");
  EXPECT_EQ(s.read("results/errors"), "");
}

TEST(Runner, HundredMegabytesOfOutputAreStoredWhole) {
  Sandbox s;
  s.watch("big\nhead -c 100000000 /dev/zero\n");
  EXPECT_EQ(s.run().status, 0);
  EXPECT_EQ(std::filesystem::file_size(s.path("results/big")), 100000000u);
}

TEST(Runner, ChildrenInheritNoDescriptorOfOurs) {
  Sandbox s;
  s.watch("fds\nls /proc/self/fd | tr '\\n' ' '\n");
  int inherited = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
  s.run();
  ::close(inherited);
  EXPECT_EQ(s.read("results/fds"), "0 1 2 3 ");  // 3 is ls's own listing
}

TEST(Runner, NulBytesNeverCutANameOrCommandShort) {
  Sandbox s;
  s.watch("a\0b\nprintf x\na\nprintf y\ncmd\nprintf 'hi\0there'\n"s);
  auto r = s.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.read("results/a"), "y");    // never written as "a" by the first entry
  EXPECT_EQ(s.read("results/cmd"), "");   // the command could not be started
  EXPECT_EQ(listing(s, "results"), (std::set<std::string>{"a", "cmd"}));
}

TEST(SnapshotStore, StoresTheNormalisedLayout) {
  Sandbox s;
  s.write("page.html",
          "<!DOCTYPE html>\n<HTML>\n<head>\n<title>Prices</title>\n<style>p { color: red; }</style>\n"
          "</head>\n<body>\n<p class=\"x\">Total: 5 &euro;<br>\r\nincl. tax</P>\n</body>\n</html>\n");
  s.watch("prices\ncat page.html\n");
  s.run();
  EXPECT_EQ(s.read("results/prices"),
            "<!DOCTYPE html>\n<html>\n  <head>\n    <title>\n      Prices\n    </title>\n"
            "    <style>\n      p {\n color: red;\n }\n\n    </style>\n  </head>\n  <body>\n"
            "    <p class=\"x\">\n      Total: 5 &euro;\n\n      <br>\n      incl. tax\n    </p>\n"
            "  </body>\n</html>");
}

TEST(SnapshotStore, APartlyWrittenNewSnapshotNeverReplacesTheStoredOne) {
  Sandbox s;
  s.write("results/page", "stored");
  ASSERT_EQ(::symlink("/dev/full", s.path("results/page_new").c_str()), 0);
  s.watch("page\nprintf new\n");
  auto r = s.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(s.read("results/page"), "stored");
  EXPECT_FALSE(s.exists("results/page_new"));
}

}  // namespace
