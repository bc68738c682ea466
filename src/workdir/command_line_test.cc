// SPDX-License-Identifier: MIT
#include "workdir/command_line.h"

#include <gtest/gtest.h>

namespace pagewatch {
namespace {

// Comparing the whole vector makes a missed or an extra call fail as surely as a wrong flag. In
// "curl -fsSm 60 URL" the m ends its cluster and takes the next word, 60, while f before it still
// counts, giving {true, true}. The line with A, B and C yields two pairs, not three: its last curl
// stands inside double quotes, and quoted text stays one word. The unquoted $( of "x=$(curl -fm 5
// A)" does start a command, so that call is found.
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
    for (const CurlCall& call : curlCallsOf(c.line)) calls.emplace_back(call.timeLimited, call.failsOnError);
    EXPECT_EQ(calls, c.calls) << c.line;
  }
}

// A line's one URL is the one word of its curl calls that no option takes.
TEST(CurlCalls, TheUrlIsTheOneWordNoOptionTakes) {
  // The ? and = here must come back untouched, since nothing is expanded; only the & appended in a
  // later case cuts the word.
  const std::string u = "https://example.org/news?page=2";
  const struct {
    std::string line;
    std::optional<std::string> url;
  } cases[] = {
      {"curl -fsS --max-time 60 " + u, u},
      {"curl -fsS --max-time 60 'https://example.org/?a=1&b=2' | iconv -f latin1 -t utf-8",
       "https://example.org/?a=1&b=2"},
      {"curl -fsS " + u + "&b=2", u},  // the shell's & ends the command
      {"curl -fsSm 60 -H 'Accept: text/html' -A agent -b 'id=1' URL", "URL"},
      {"curl -m60 -ofile URL", "URL"},
      {"curl --user-agent 'x y' --cookie a=b --retry 3 --url " + u, u},
      {"curl -X POST --data-urlencode q=x URL 2>/dev/null", "URL"},
      {"curl URL 2> errors >> out < in", "URL"},
      {"curl -- -odd-url", "-odd-url"},
      {"timeout 60 curl -f URL", "URL"},
      {"x=$(curl -fm 5 URL) && printf %s \"$x\"", "URL"},
      {"curl -fsS A B", std::nullopt},
      {"curl -f A; curl -f B", std::nullopt},
      {"curl -fsS --max-time 60", std::nullopt},
      {"cat pages/news", std::nullopt},
      {"bash -c 'curl -s URL'", std::nullopt},
  };
  // Words are counted over all calls together: "A B" in one call and A and B in two both give
  // nullopt.
  for (const auto& c : cases) EXPECT_EQ(fetchedUrlOf(c.line), c.url) << c.line;
}

// The match is on the text, not on what a shell would run: a second blank or a leading one changes
// nothing for a shell, yet is refused here.
TEST(CatFile, OnlyTheExactFormOfOneFile) {
  EXPECT_EQ(catFileOf("cat pages/news"), "pages/news");
  EXPECT_EQ(catFileOf("cat news.html"), "news.html");
  for (const char* line : {"cat", "cat ", "cat  pages/news", "cat a b", "cat a | tac", "cat $DIR/x", "cat 'a b'",
                           "cat pages/news\r", "tac pages/news", " cat x"})
    EXPECT_EQ(catFileOf(line), std::nullopt) << line;
}

}  // namespace
}  // namespace pagewatch
