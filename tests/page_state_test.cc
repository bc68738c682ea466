// SPDX-License-Identifier: MIT
// A page's records as pagewatch-changes tells them after each run and as
// pagewatch-history tells them later, from the whole log: the real
// pagewatch, then both, in a fresh working directory.
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "support/changes_pipe.h"

namespace {

using testing_support::changesWith;
using testing_support::RunOutcome;
using testing_support::Sandbox;
using testing_support::shell;

// Two hundred lines of tide table and a last paragraph: a change of one
// character scores 90 or more, so pagewatch logs it without a diff.
std::string tides(const std::string& last, const std::string& word = "row") {
  std::string page = "<html><body>\n";
  for (int row = 1; row <= 200; ++row)
    page += "<p>Tide table " + word + " " + std::to_string(row) + ": high water at " + std::to_string(row % 24) + ":" +
            std::to_string(row * 7 % 60) + "</p>\n";
  return page + "<p>" + last + "</p>\n</body></html>\n";
}

// The state of each change on the page's site, newest first.
std::vector<std::string> siteStates(const Sandbox& sandbox) {
  const RunOutcome built = shell(sandbox, "TZ=UTC '" PAGEWATCH_HISTORY_BINARY "'");
  EXPECT_EQ(built.status, 0) << built.err;
  const std::string page = sandbox.read("history/page-tides.1.html");
  const std::regex state("<h2>.*?<span class=\"state\">([^<]*)</span>");
  std::vector<std::string> states;
  for (auto at = std::sregex_iterator(page.begin(), page.end(), state); at != std::sregex_iterator(); ++at)
    states.push_back((*at)[1]);
  return states;
}

// An outage, the page back as before, a change pagewatch logs without a
// diff, then one with: the companions' record of the change without a diff
// keeps the chain whole, so every run is told after it, and the site tells
// the outage and both changes.
TEST(PageState, AChangeLoggedWithoutADiffIsToldAndTheOlderRecordsStayAsTheyWere) {
  Sandbox sandbox;
  sandbox.watch("tides\ncat page\n");
  const std::string states[] = {"first run", "emptied", "back as before", "logged without a diff", "changed"};
  const std::string pages[] = {tides("first"), "", tides("first"), tides("firsT"), tides("firsT", "line")};
  std::vector<std::string> told;
  for (size_t run = 0; run < std::size(pages); ++run) {
    const RunOutcome changes = changesWith(sandbox, {{"page", pages[run]}}, "--json");
    ASSERT_EQ(changes.status, 0) << states[run] << changes.err;
    std::smatch state;
    if (std::regex_search(changes.out, state, std::regex("\"state\":\"([a-z-]+)\""))) told.push_back(state[1]);
    else told.push_back("unchanged");
  }
  EXPECT_EQ(told, (std::vector<std::string>{"unchanged", "emptied", "back", "changed", "changed"}));
  EXPECT_EQ(sandbox.read("diff/tides_diff").find("firsT"), std::string::npos) << "the change scored below 90";
  EXPECT_EQ(siteStates(sandbox),
            (std::vector<std::string>{"changed", "changed", "back, as before", "came back empty"}));
}

}  // namespace
