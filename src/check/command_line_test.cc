// SPDX-License-Identifier: MIT
#include "check/command_line.h"

#include <gtest/gtest.h>

namespace pagewatch::check {
namespace {

// Runs curlCallsOf and catFileOf over tables of command lines and compares the results with the
// expected ones. The curl table covers joined and separate options, option arguments that merely
// look like flags, wrappers, and several commands on one line. Whole lists are compared, so a
// missed, extra or reordered call fails too.
TEST(CurlCalls, TimeLimitAndFailureFromTheirOptionsWhereverTheyStand) {
  struct {
    const char* line;
    std::vector<std::pair<bool, bool>> calls;  // (time limited, fails on error)
  } cases[] = {
      {"curl -s https://example.org/", {{false, false}}},
      {"curl -fsS --max-time 60 https://example.org/", {{true, true}}},
      {"curl -fsSm 60 URL", {{true, true}}},
      {"curl -m60 --fail-with-body URL", {{true, true}}},
      {"/usr/bin/curl --fail -o page URL", {{false, true}}},
      {"curl -of URL", {{false, false}}},  // f is -o's file name
      {"curl -H 'X-m: -f' URL", {{false, false}}},
      {"curl -- -f", {{false, false}}},
      {"timeout 60 curl -f URL", {{true, true}}},
      {"curl -fsS -m 9 'a?b=1&c=2' | iconv -f latin1 -t utf-8", {{true, true}}},
      {"curl -f A; curl -m 5 B && echo \"$(curl C)\"", {{false, true}, {true, false}}},
      {"x=$(curl -fm 5 A) && printf %s \"$x\"", {{true, true}}},
      {"echo curl", {}},
      {"cat pages/news", {}},
      {"curlish -s URL", {}},
      {"bash -c 'curl -s URL'", {}},  // quoted: not seen
  };
  for (const auto& c : cases) {
    std::vector<std::pair<bool, bool>> calls;
    // CurlCall has no equality operator, so its two flags go into pairs that EXPECT_EQ can
    // compare.
    for (const CurlCall& call : curlCallsOf(c.line)) calls.emplace_back(call.timeLimited, call.failsOnError);
    EXPECT_EQ(calls, c.calls) << c.line;
  }
}

TEST(CatFile, OnlyTheExactFormOfOneFile) {
  EXPECT_EQ(catFileOf("cat pages/news"), "pages/news");
  EXPECT_EQ(catFileOf("cat news.html"), "news.html");
  // "cat" fails for want of the space after it and "cat " for want of a name; in "cat  pages/news"
  // the second blank is left in the name, which may hold none.
  for (const char* line : {"cat", "cat ", "cat  pages/news", "cat a b", "cat a | tac", "cat $DIR/x", "cat 'a b'",
                           "cat pages/news\r", "tac pages/news", " cat x"})
    EXPECT_EQ(catFileOf(line), std::nullopt) << line;
}

}  // namespace
}  // namespace pagewatch::check
