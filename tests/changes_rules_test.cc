// SPDX-License-Identifier: MIT
// pagewatch-changes under the operator's rules, end to end: real pagewatch
// runs of a made-up shop page with noise (a nonce, a date line, blanks) and
// real changes, its report piped into pagewatch-changes with a
// pagewatch.rules beside the watch list.
#include <regex>

#include <gtest/gtest.h>

#include "support/changes_pipe.h"
#include "support/command_output.h"

namespace {

using testing_support::changesOf;
using testing_support::hostUnified;
using testing_support::RunOutcome;
using testing_support::runWith;
using testing_support::Sandbox;
using testing_support::shell;

// The parts of the shop page that tests change. Its layout, by line:
// 3 the script's tag (nonce), 4 its code, 11 the price, 15 the date line,
// 19 the news: each noise line is beyond the context of the news.
struct Shop {
  std::string nonce = "a1b2";
  std::string code = "var t = 1;";
  std::string price = "Price: 10";
  std::string updated = "Updated Monday at 10:00 am";
  std::string news = "item one";
};

std::string html(const Shop& s) {
  return "<html><head><script nonce=\"" + s.nonce + "\">" + s.code + "</script></head><body>\n<div id=\"price\"><p>" +
         s.price + "</p></div>\n<p>" + s.updated + "</p>\n<div id=\"news\"><p>" + s.news +
         "</p></div>\n</body></html>\n";
}

// The diff of the news from "item one" to "item two", as diff -u gives it.
const std::string NewsDiff =
    "--- shop before\n"
    "+++ shop now\n"
    "@@ -16,7 +16,7 @@\n"
    "     </p>\n"
    "     <div id=\"news\">\n"
    "       <p>\n"
    "-        item one\n"
    "+        item two\n"
    "       </p>\n"
    "     </div>\n"
    "   </body>\n";

// A sandbox watching the shop page, its first run done.
struct ShopSandbox {
  Sandbox sandbox;
  explicit ShopSandbox(const std::string& rules, const Shop& first = {}) {
    sandbox.watch("shop\ncat page\n");
    if (!rules.empty()) sandbox.write("pagewatch.rules", rules);
    runWith(sandbox, {{"page", html(first)}});
  }
  // A run of pagewatch on the page; its report.
  std::string run(const Shop& shop) const { return runWith(sandbox, {{"page", html(shop)}}).out; }
  RunOutcome changes(const std::string& report, const std::string& options = "") const {
    return changesOf(sandbox, report, options);
  }
};

// Its header line, and the rest.
std::pair<std::string, std::string> headed(const std::string& out) {
  const size_t end = out.find('\n');
  if (end == std::string::npos) return {out, ""};
  return {out.substr(0, end + 1), out.substr(end + 1)};
}

// The stamp of the newest record in a log.
std::string newestStamp(const std::string& log) {
  const std::string line = testing_support::newestRecord(log);
  return line.substr(34, line.find('\n') - 34 - 35);
}

std::string jq(const Sandbox& sandbox, const std::string& json, const std::string& filter) {
  sandbox.write("out.json", json);
  return shell(sandbox, "jq -c '" + filter + "' out.json").out;
}

// Each kind of noise silenced by one rule: alone it is told without the
// rule and is nothing with it, in either form; beside a real change, the
// change is told with the diff it has alone.
TEST(ChangesRules, EachNoiseIsSilencedByOneRuleWhileARealChangeIsTold) {
  struct Case {
    std::string rule;
    std::string Shop::*part;
    std::string noise, moreNoise;
  };
  const Case cases[] = {
      {"ignore nonce=\"[^\"]*\"\n", &Shop::nonce, "c3d4", "e5f6"},
      {"ignore ^Updated .* at [0-9:]+ [ap]m$\n", &Shop::updated, "Updated Tuesday at 9:15 pm",
       "Updated Friday at 12:01 am"},
      {"ignore-space\n", &Shop::price, "Price:   10  ", "Price:\t10"},
  };
  for (const Case& c : cases) {
    ShopSandbox shop(c.rule);
    Shop noisy;
    noisy.*c.part = c.noise;
    const std::string report = shop.run(noisy);
    for (const std::string form : {"", "--json"}) {
      const RunOutcome outcome = shop.changes(report, form);
      EXPECT_EQ(outcome.out + outcome.err, "") << c.rule << form;
      EXPECT_EQ(outcome.status, 0) << c.rule << form;
    }
    shop.sandbox.write("pagewatch.rules", "# no rules\n");
    EXPECT_NE(shop.changes(report).out.find(c.noise), std::string::npos) << c.rule;
    shop.sandbox.write("pagewatch.rules", c.rule);
    noisy.*c.part = c.moreNoise;
    noisy.news = "item two";
    const RunOutcome outcome = shop.changes(shop.run(noisy));
    const auto [header, diff] = headed(outcome.out);
    EXPECT_TRUE(header.starts_with("shop: changed, score ")) << header;
    EXPECT_EQ(diff, NewsDiff) << c.rule;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
}

// within limits the diff to its element, whatever else changed; one that
// matches nothing shows the change whole and warns, in both forms.
TEST(ChangesRules, WithinLimitsTheDiffToItsElementAndWarnsWhenItMatchesNothing) {
  {
    ShopSandbox shop("within <div id=\"price\"\n");
    const RunOutcome outcome = shop.changes(shop.run({.price = "Price: 12", .news = "item two"}));
    EXPECT_EQ(headed(outcome.out).second,
              "--- shop before\n"
              "+++ shop now\n"
              "@@ -9,5 +9,5 @@\n"
              "     <div id=\"price\">\n"
              "       <p>\n"
              "-        Price: 10\n"
              "+        Price: 12\n"
              "       </p>\n"
              "     </div>\n");
    // A change outside the element is noise.
    EXPECT_EQ(shop.changes(shop.run({.price = "Price: 12", .news = "item three"})).out, "");
  }
  ShopSandbox shop("# the shop's price\nwithin <div id=\"cost\"\n");
  const std::string before = shop.sandbox.read("results/shop");
  const std::string report = shop.run({.news = "item two"});
  const RunOutcome outcome = shop.changes(report);
  const std::string warning =
      "pagewatch.rules:2: within \"<div id=\"cost\"\" matches no line of shop before or now: the change is shown whole";
  const auto [header, diff] = headed(outcome.out);
  EXPECT_TRUE(diff.starts_with("warning: " + warning + "\n")) << outcome.out;
  EXPECT_EQ(diff.substr(diff.find('\n') + 1), hostUnified("shop", before, shop.sandbox.read("results/shop")));
  EXPECT_EQ(outcome.status, 0);
  const std::string json = shop.changes(report, "--json").out;
  EXPECT_EQ(jq(shop.sandbox, json, "[.ruled, .warnings, .added, .removed]"),
            "[true,[" + std::string(R"("pagewatch.rules:2: within \"<div id=\"cost\"\" matches no line of shop )") +
                R"(before or now: the change is shown whole"],1,1])" + "\n");
}

// only-added tells what the page gained and nothing of what it lost.
TEST(ChangesRules, OnlyAddedDropsRemovals) {
  ShopSandbox shop("only-added\n");
  const std::string report = shop.run({.news = "item two"});
  const RunOutcome outcome = shop.changes(report);
  EXPECT_EQ(headed(outcome.out).second,
            "--- shop before\n"
            "+++ shop now\n"
            "@@ -16,6 +16,7 @@\n"
            "     </p>\n"
            "     <div id=\"news\">\n"
            "       <p>\n"
            "+        item two\n"
            "       </p>\n"
            "     </div>\n"
            "   </body>\n");
  EXPECT_EQ(jq(shop.sandbox, shop.changes(report, "--json").out, "[.ruled, .added, .removed]"), "[true,1,0]\n");
  // The date line's paragraph left empty: a line lost, none gained.
  EXPECT_EQ(shop.changes(shop.run({.updated = "", .news = "item two"})).out, "");
}

// Without show-code the text form sums up changed lines of code; the rule
// shows them, and JSON always has them.
TEST(ChangesRules, ChangedCodeIsSummedUpInTheTextFormUnlessShowCode) {
  for (const std::string rules : {"", "show-code\n"}) {
    ShopSandbox shop(rules);
    const std::string report = shop.run({.code = "var t = 2; var u = 3;"});
    const std::string text = headed(shop.changes(report).out).second;
    const std::string code = "-      var t = 1;\n+      var t = 2;\n+ var u = 3;\n";
    EXPECT_EQ(text.find(code) != std::string::npos, !rules.empty()) << text;
    EXPECT_EQ(text.find("\\ 3 changed lines of script\n") != std::string::npos, rules.empty()) << text;
    EXPECT_NE(
        jq(shop.sandbox, shop.changes(report, "--json").out, ".diff").find("-      var t = 1;\\n+      var t = 2;\\n"),
        std::string::npos);
  }
}

// Outages under alert-after 3 and remind-every 2 of a page whose log it
// shares with one that changes every run (and whose every change is noise):
// told at the third empty run and every second after, and when back.
TEST(ChangesRules, AnOutageIsToldAfterAlertAfterRunsRemindedAndBack) {
  const std::string page = "<p>one</p>\n<p>two</p>\n";
  struct Case {
    int emptyRuns;
    std::string back;
    std::string told;  // when back, "" for nothing, else the start of the text
  };
  const Case cases[] = {
      {2, page, ""},                                              // never told, back as before
      {2, "<p>one</p>\n<p>three</p>\n", "b/x: back, score 0, "},  // never told, back changed
      {6, page, "b/x: back after 6 runs, unchanged\n"},
      {3, "<p>one</p>\n<p>three</p>\n", "b/x: back, score 0, "},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    sandbox.mkdir("results/a");
    sandbox.mkdir("results/b");
    sandbox.watch("a/x\ncat a\nb/x\ncat b\n");
    sandbox.write("pagewatch.rules", "page a/x\nignore .\npage b/x\nalert-after 3\nremind-every 2\nnotify json://h\n");
    runWith(sandbox, {{"a", "<p>a 0</p>\n"}, {"b", page}});
    std::string since;
    for (int run = 1; run <= c.emptyRuns; ++run) {
      const std::string report = runWith(sandbox, {{"a", "<p>a " + std::to_string(run) + "</p>\n"}, {"b", ""}}).out;
      if (run == 1) since = newestStamp(sandbox.read("diff/x_diff"));
      const bool told = run == 3 || run == 5;
      const RunOutcome text = changesOf(sandbox, report);
      EXPECT_EQ(text.out, told ? "b/x: empty for " + std::to_string(run) + " runs, since " + since + "\n" : "")
          << c.emptyRuns << " run " << run;
      EXPECT_EQ(text.status, 0);
      const std::string json = jq(sandbox, changesOf(sandbox, report, "--json").out,
                                  "[.page, .state, .empty_runs, .since, .removed, .notify]");
      EXPECT_EQ(json,
                told ? "[\"b/x\",\"emptied\"," + std::to_string(run) + ",\"" + since + "\",6,[\"json://h\"]]\n" : "")
          << run;
    }
    const RunOutcome back = changesOf(sandbox, runWith(sandbox, {{"a", "<p>a back</p>\n"}, {"b", c.back}}).out);
    EXPECT_EQ(back.out.substr(0, c.told.size()), c.told) << c.emptyRuns << back.out;
    EXPECT_EQ(back.out.empty(), c.told.empty()) << back.out;
    EXPECT_EQ(back.out.find("\n-  two\n+  three\n") != std::string::npos, c.back != page) << back.out;
    EXPECT_EQ(back.status, 0);
  }
}

// Every shown page names its notify URLs in JSON: those before the first
// page line and those of its blocks; none without rules.
TEST(ChangesRules, JsonNamesEachShownPagesNotifyUrls) {
  for (const bool withRules : {true, false}) {
    Sandbox sandbox;
    sandbox.watch("shop\ncat shop\nblog\ncat blog\n");
    if (withRules)
      sandbox.write("pagewatch.rules",
                    "notify mailto://ops@example.org\npage shop\nnotify json://localhost:8080/\n"
                    "notify ntfy://alerts\n");
    runWith(sandbox, {{"shop", "<p>1</p>\n"}, {"blog", "<p>1</p>\n"}});
    const std::string report = runWith(sandbox, {{"shop", "<p>2</p>\n"}, {"blog", "<p>2</p>\n"}}).out;
    const std::string json = changesOf(sandbox, report, "--json").out;
    EXPECT_EQ(jq(sandbox, json, "[.page, .notify, .ruled, .warnings]"),
              withRules ? "[\"shop\",[\"mailto://ops@example.org\",\"json://localhost:8080/\",\"ntfy://alerts\"],"
                          "false,[]]\n[\"blog\",[\"mailto://ops@example.org\"],false,[]]\n"
                        : "[\"shop\",[],false,[]]\n[\"blog\",[],false,[]]\n");
  }
}

// A rules file with mistakes: each on standard error with its line, exit
// status 1, and its good lines still apply. One that cannot be read: one
// message, exit status 1, and no rules. --raw never reads it.
TEST(ChangesRules, ABrokenRulesFileIsToldAndItsGoodLinesApply) {
  ShopSandbox shop(
      "ignore nonce=\"[^\"]*\"\n"
      "frobnicate\n"
      "ignore (\n"
      "alert-after 0\n");
  const std::string report = shop.run({.nonce = "c3d4", .news = "item two"});
  const RunOutcome outcome = shop.changes(report);
  EXPECT_EQ(headed(outcome.out).second, NewsDiff);
  EXPECT_EQ(outcome.status, 1);
  const std::string prefix = "pagewatch-changes: pagewatch.rules:";
  EXPECT_TRUE(outcome.err.starts_with(prefix + "2: unknown word \"frobnicate\"\n" + prefix +
                                      "3: ignore \"(\" does not compile: "))
      << outcome.err;
  EXPECT_NE(outcome.err.find("\n" + prefix + "4: alert-after takes a number of runs from 1 to 100000"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 3) << outcome.err;
  const RunOutcome raw = shop.changes(report, "--raw");
  EXPECT_EQ(raw.err, "");
  EXPECT_EQ(raw.status, 0);
  shop.sandbox.write("pagewatch.rules", "");
  const RunOutcome exact = shop.changes(report);
  ::unlink(shop.sandbox.path("pagewatch.rules").c_str());
  shop.sandbox.mkdir("pagewatch.rules");
  const RunOutcome unreadable = shop.changes(report);
  EXPECT_EQ(unreadable.err, "pagewatch-changes: pagewatch.rules: Is a directory\n");
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.out, exact.out);
  EXPECT_NE(exact.out.find("nonce=\"c3d4\""), std::string::npos) << exact.out;
}

// pagewatch reads no rules: with or without the file, the same runs give
// the same report, snapshots and records (their stamps aside).
TEST(ChangesRules, PagewatchStoresLogsAndReportsTheSameWithOrWithoutTheFile) {
  const ShopSandbox ruled("ignore-space\nignore ^Updated\npage shop\nwithin <div id=\"news\"\nonly-added\n");
  const ShopSandbox plain("");
  const auto stampless = [](std::string log) {
    return std::regex_replace(log, std::regex("\n?_{33} [^\n]* _{34}\n"), "\n=\n");
  };
  for (const Shop& shop : {Shop{.nonce = "c3d4"}, Shop{.updated = "Updated Tuesday at 9:00 am"},
                           Shop{.news = "item two"}, Shop{.price = "Price: 12"}}) {
    EXPECT_EQ(ruled.run(shop), plain.run(shop));
    EXPECT_EQ(ruled.sandbox.read("results/shop"), plain.sandbox.read("results/shop"));
    EXPECT_EQ(stampless(ruled.sandbox.read("diff/shop_diff")), stampless(plain.sandbox.read("diff/shop_diff")));
  }
  EXPECT_EQ(ruled.sandbox.listing("results"), plain.sandbox.listing("results"));
}

}  // namespace
