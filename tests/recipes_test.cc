// SPDX-License-Identifier: MIT
// The README's recipes end to end against local pages: watching part of a
// page with xmllint and with hxselect, as the README writes them, a page
// built by JavaScript, and the crontab line whose timeout ends a stuck run
// with every file whole.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace {

using testing_support::readText;
using testing_support::RunOutcome;
using testing_support::Sandbox;
using testing_support::TempDir;

bool installed(const std::string& program) {
  return std::system(("command -v '" + program + "' >/dev/null 2>&1").c_str()) == 0;
}

#define NEED(program) \
  if (!installed(program)) GTEST_SKIP() << program << " is not installed (.ci/run installs it)"

// Runs command through sh in the sandbox, as cron runs a crontab line.
RunOutcome shell(const Sandbox& sandbox, const std::string& command) {
  TempDir io;
  const std::string line = "cd '" + sandbox.path("") + "' && { " + command + "\n} </dev/null >'" + (io / "out") +
                           "' 2>'" + (io / "err") + "'";
  const int status = std::system(line.c_str());
  return {readText(io / "out"), readText(io / "err"), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The README's command of the entry kettle-prices that pipes into tool, to
// fetch url in place of the shop's.
std::string readmeKettlePrices(const std::string& tool, const std::string& url) {
  const std::string readme = readText(std::string(PAGEWATCH_SOURCE_DIR) + "/README.md");
  const std::string name = "\nkettle-prices\n", shopUrl = "https://shop.example/kettles";
  for (size_t at = readme.find(name); at != std::string::npos; at = readme.find(name, at + 1)) {
    const size_t begin = at + name.size();
    std::string command = readme.substr(begin, readme.find('\n', begin) - begin);
    const size_t shopAt = command.find(shopUrl);
    if (command.find("| " + tool + " ") != std::string::npos && shopAt != std::string::npos)
      return command.replace(shopAt, shopUrl.size(), url);
  }
  ADD_FAILURE() << "README.md has no kettle-prices entry with " << tool;
  return "false";
}

// A shop page that declares no charset, as many do: 48 prices in euros in
// <main> among a large page of other things.
std::string shop(int firstPrice) {
  std::string page = "<!DOCTYPE html>\n<html><head><title>Shop</title></head><body>\n<nav>\n";
  for (int i = 0; i < 300; ++i)
    page += "<a href=\"/c/" + std::to_string(i * 37 % 1000) + "\">Aisle " + std::to_string(i) + "</a>\n";
  page += "</nav>\n<main>\n";
  for (int i = 0; i < 48; ++i)
    page += "<div class=\"product\"><h2>Item " + std::to_string(i) + "</h2><span class=\"price\">" +
            std::to_string(i == 0 ? firstPrice : 10 + i) + ".00 €</span></div>\n";
  return page + "</main>\n<footer>Visitors today: 1234</footer>\n</body></html>\n";
}

// One price of 48 changes: the whole page scores 90 or more and logs no
// diff; the entry that watches the prices alone (the README's command that
// pipes into tool), a snapshot too small to be scored, logs the change. The
// euro sign stays UTF-8 in it, as the page has it.
void expectThePartLogsTheChange(const std::string& tool) {
  Sandbox sandbox;
  const std::string url = "file://" + sandbox.path("shop.html");
  sandbox.watch("whole\ncurl -fsS --max-time 60 " + url + "\npart\n" + readmeKettlePrices(tool, url) + "\n");
  sandbox.write("shop.html", shop(48));
  sandbox.run();
  const std::string part = sandbox.read("results/part");
  EXPECT_NE(part.find("48.00 €"), std::string::npos) << part;
  EXPECT_EQ(part.find("Aisle"), std::string::npos) << part;
  sandbox.write("shop.html", shop(49));
  const RunOutcome outcome = sandbox.run();
  EXPECT_NE(outcome.out.find("\n./results/part: 0\n"), std::string::npos) << outcome.out;
  const size_t whole = std::string("./results/whole: ").size();
  ASSERT_TRUE(outcome.out.starts_with("./results/whole: ")) << outcome.out;
  EXPECT_GE(std::atoi(outcome.out.c_str() + whole), 90) << outcome.out;
  EXPECT_EQ(sandbox.read("diff/whole_diff").find('<'), std::string::npos) << "no diff for the whole page";
  const std::string log = sandbox.read("diff/part_diff");
  EXPECT_NE(log.find("\n< "), std::string::npos) << log;
  EXPECT_NE(log.find("49.00"), std::string::npos) << log;
  EXPECT_NE(log.find("48.00"), std::string::npos) << log;
  EXPECT_EQ(log.find("Aisle"), std::string::npos) << log;
}

TEST(Recipes, PartOfAPageWithXmllint) {
  NEED("curl");
  NEED("xmllint");
  expectThePartLogsTheChange("xmllint");
}

// The charset the README's xmllint recipe puts first is only the default: a
// page that declares its own is read in it.
TEST(Recipes, PartOfAPageWithXmllintInThePagesOwnCharset) {
  NEED("curl");
  NEED("xmllint");
  Sandbox sandbox;
  const std::string url = "file://" + sandbox.path("shop.html");
  sandbox.watch("part\n" + readmeKettlePrices("xmllint", url) + "\n");
  sandbox.write("shop.html",
                "<html><head><meta charset=\"iso-8859-1\"></head><body><span class=\"price\">12.00 \xa3</span>\n");
  sandbox.run();
  EXPECT_NE(sandbox.read("results/part").find("12.00 £"), std::string::npos) << sandbox.read("results/part");
}

TEST(Recipes, PartOfAPageWithHxselect) {
  NEED("curl");
  NEED("hxselect");
  expectThePartLogsTheChange("hxnormalize");
}

TEST(Recipes, APageBuiltByJavaScript) {
  std::string browser = installed("chromium") ? "chromium --headless" : "chromium-headless-shell";
  if (!installed(browser.substr(0, browser.find(' '))))
    GTEST_SKIP() << "neither chromium nor chromium-headless-shell is installed";
  if (::geteuid() == 0) browser += " --no-sandbox";  // chromium refuses its sandbox to root
  Sandbox sandbox;
  sandbox.write("js.html",
                "<html><body><p id=out></p><script>out.textContent = 'built ' + 6 * 7;</script></body></html>");
  sandbox.watch("js\ntimeout 60 " + browser + " --dump-dom file://" + sandbox.path("js.html") + " 2>/dev/null\n");
  sandbox.run();
  EXPECT_NE(sandbox.read("results/js").find("\n      built 42\n"), std::string::npos) << sandbox.read("results/js");
}

TEST(Scheduling, TheCrontabTimeoutEndsAStuckRunWithEveryFileWhole) {
  Sandbox sandbox;
  sandbox.write("a.html", shop(48));
  sandbox.write("b.html", shop(30));
  sandbox.watch("a\ncat a.html\nstuck\ncat b.html; if [ -e hang ]; then exec sleep 600; fi\n");
  sandbox.run();
  sandbox.run();
  const std::string storedB = sandbox.read("results/stuck"), logA = sandbox.read("diff/a_diff"),
                    logB = sandbox.read("diff/stuck_diff");
  sandbox.write("a.html", shop(49));
  sandbox.write("hang", "");
  // The crontab example's line, with a shorter time limit.
  const RunOutcome outcome =
      shell(sandbox, std::string("{ timeout 2 '") + PAGEWATCH_BINARY +
                         "' || echo \"pagewatch ended with status $?\" >&2; } | '" + PAGEWATCH_CHANGES_BINARY + "'");
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "pagewatch ended with status 124\n");
  EXPECT_NE(sandbox.read("results/a").find("49.00"), std::string::npos) << "the entry before the stuck one is done";
  const std::string newLogA = sandbox.read("diff/a_diff");
  EXPECT_TRUE(newLogA.starts_with(logA) && newLogA.size() > logA.size());
  EXPECT_EQ(sandbox.read("results/stuck"), storedB);
  EXPECT_EQ(sandbox.read("diff/stuck_diff"), logB);
  EXPECT_FALSE(sandbox.exists("results/a_new"));
  ::unlink(sandbox.path("hang").c_str());
  EXPECT_EQ(sandbox.run().out.substr(0, 16), "./results/a: 100");
}

// timeout's SIGTERM at any moment, as at its own: every snapshot is one
// whole version or the other, and a change log only ever grows.
TEST(Scheduling, ATimeoutAtAnyMomentLeavesEverySnapshotWhole) {
  Sandbox sandbox;
  const std::string files[2] = {"v0", "v1"};
  std::string versions[2];
  for (int v = 0; v < 2; ++v) {
    std::string page = shop(48 + v);
    for (int i = 0; i < 14; ++i) page += page.substr(0, page.size() / 2);  // about 2.5 MB
    sandbox.write(files[v], page);
  }
  sandbox.watch("p\ncat page.html\n");
  for (int v = 0; v < 2; ++v) {
    sandbox.write("page.html", sandbox.read(files[v]));
    sandbox.run();
    versions[v] = sandbox.read("results/p");
  }
  std::string log = sandbox.read("diff/p_diff");
  for (int round = 0; round < 16; ++round) {
    sandbox.write("page.html", sandbox.read(files[round % 2]));
    const std::string limit = std::string("0.").append(std::to_string(2 + round * 37 % 60));
    shell(sandbox, "timeout " + limit + " '" + std::string(PAGEWATCH_BINARY) + "' >/dev/null");
    const std::string snapshot = sandbox.read("results/p");
    EXPECT_TRUE(snapshot == versions[0] || snapshot == versions[1]) << "timeout " << limit;
    const std::string grown = sandbox.read("diff/p_diff");
    EXPECT_TRUE(grown.starts_with(log)) << "timeout " << limit;
    log = grown;
  }
}

}  // namespace
