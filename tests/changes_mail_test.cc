// SPDX-License-Identifier: MIT
// pagewatch-changes' text form as the mail a person reads: a summary line
// over more than one page, each page's URL under its header, and diffs
// without diff's line on a page's last line, which the JSON keeps.
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/changes_pipe.h"
#include "support/command_output.h"

namespace {

using testing_support::changesOf;
using testing_support::changesWith;
using testing_support::hostMailed;
using testing_support::RunOutcome;
using testing_support::runWith;
using testing_support::Sandbox;

std::string lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// The stamp of a page's newest record.
std::string stampOf(const Sandbox& sandbox, const std::string& name) {
  const std::string log = sandbox.read("diff/" + name + "_diff");
  const size_t at = log.rfind(std::string(33, '_') + " ");
  return log.substr(at + 34, log.find(" _", at + 34) - at - 34);
}

// Three pages fetched by curl, one of them through a pipe and one under
// timeout, and one by cat: the mail opens with the summary, each curl page
// shows its URL under its header, the cat page none.
TEST(ChangesMail, OpensWithTheSummaryAndShowsEachPagesUrl) {
  Sandbox sandbox;
  const std::string url = "file://" + sandbox.path("");
  sandbox.watch("news\ncurl -fsS --max-time 5 " + url + "news.html\nshop\ncurl -fsS -m 5 -H 'Accept: text/html' '" +
                url + "shop.html' | cat\nblog\ntimeout 5 curl -fsS --url " + url +
                "blog.html 2>/dev/null\nlocal\ncat local\n");
  const testing_support::Pages first = {{"news.html", "<p>old news</p>"},
                                        {"shop.html", "<p>old shop</p>"},
                                        {"blog.html", "<p>old blog</p>"},
                                        {"local", "<p>old local</p>"}};
  runWith(sandbox, first);
  std::map<std::string, std::string> before;
  for (const char* name : {"news", "shop", "blog", "local"})
    before[name] = sandbox.read(std::string("results/") + name);
  const RunOutcome outcome = changesWith(sandbox, {{"news.html", "<p>new news</p>"},
                                                   {"shop.html", "<p>new shop</p>"},
                                                   {"blog.html", "<p>new blog</p>"},
                                                   {"local", "<p>new local</p>"}});
  std::string expected = "4 changed: news, shop, blog, local\n";
  for (const char* name : {"news", "shop", "blog", "local"}) {
    const std::string page = name;
    expected += "\n" + page + ": changed, score 0, " + stampOf(sandbox, page) + "\n" +
                (page == "local" ? "" : url + page + ".html\n") +
                hostMailed(page, before[page], sandbox.read("results/" + page));
  }
  EXPECT_EQ(outcome.out, expected);
  EXPECT_EQ(outcome.out.find("No newline"), std::string::npos);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

// One shown page needs no summary; the JSON has neither summary nor URL
// and keeps each diff exact.
TEST(ChangesMail, OnePageAndTheJsonHaveNoSummary) {
  Sandbox sandbox;
  sandbox.watch("news\ncurl -fsS --max-time 5 file://" + sandbox.path("news.html") + "\nsame\nprintf same\n");
  runWith(sandbox, {{"news.html", "<p>old</p>"}});
  const std::string before = sandbox.read("results/news");
  const RunOutcome report = runWith(sandbox, {{"news.html", "<p>new</p>"}});
  const RunOutcome text = changesOf(sandbox, report.out);
  EXPECT_EQ(text.out, "news: changed, score 0, " + stampOf(sandbox, "news") + "\nfile://" + sandbox.path("news.html") +
                          "\n" + hostMailed("news", before, sandbox.read("results/news")));
  const RunOutcome json = changesOf(sandbox, report.out, "--json");
  EXPECT_EQ(json.out.find("file://"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\\\\ No newline at end of file\\n"), std::string::npos) << json.out;
}

// Every shown state has its word in the summary, the states in the order
// their first pages are reported, each page under its own.
TEST(ChangesMail, TheSummaryNamesEveryShownState) {
  Sandbox sandbox;
  sandbox.watch("a\ncat a\nb\ncat b\nc\ncat c\nd\ncat d\nbig\nseq 1 3000\nf\ncat f\nsame\ncat same\n");
  runWith(sandbox, {{"a", lines(1, 3)},
                    {"b", lines(1, 3)},
                    {"c", lines(1, 3)},
                    {"d", lines(1, 3)},
                    {"f", lines(1, 3)},
                    {"same", "x"}});
  runWith(sandbox, {{"d", ""}});
  RunOutcome report =
      runWith(sandbox, {{"a", lines(2, 4)}, {"b", ""}, {"c", lines(2, 4)}, {"d", lines(1, 3)}, {"f", lines(2, 4)}});
  // A large page unchanged, yet reported below 90: its snapshot was not
  // stored. A log removed: the page has no record.
  report.out.replace(report.out.find("big: 100"), 8, "big: 0");
  ASSERT_EQ(::unlink(sandbox.path("diff/f_diff").c_str()), 0);
  const RunOutcome outcome = changesOf(sandbox, report.out);
  EXPECT_TRUE(
      outcome.out.starts_with("2 changed: a, c; 1 empty: b; 1 back: d; 1 not stored: big; 1 not logged: f\n\n"
                              "a: changed"))
      << outcome.out;
  EXPECT_EQ(outcome.status, 1);  // the log that cannot be read
}

}  // namespace
