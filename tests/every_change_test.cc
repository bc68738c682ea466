// SPDX-License-Identifier: MIT
// Every change told: a page edited run after run, by edits that score
// anywhere from 0 to 100, with pagewatch | pagewatch-changes after each run
// and pagewatch-history at the end, all real programs in a fresh working
// directory. Whatever pagewatch logged, each step that changed the
// snapshot is shown with a unified diff that turns the page before into the
// page now, byte for byte, and each step that did not is not shown.
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/changes_pipe.h"

namespace {

using testing_support::changesOf;
using testing_support::RunOutcome;
using testing_support::Sandbox;
using testing_support::shell;

// A price list of 200 rows, with a price, a session nonce and a date that
// an edit may change, and rows that it may remove or rewrite.
struct Edit {
  std::string price = "12.50", nonce = "a81f", date = "3 March", extra;
  int rows = 200, rewritten = 0;
};

std::string pageOf(const Edit& e) {
  std::string page = "<html><body>\n<p>Updated " + e.date + "</p><input value=\"" + e.nonce + "\">\n";
  for (int row = 1; row <= e.rows; ++row)
    page += "<p>" + std::string(row <= e.rewritten ? "Item" : "Article") + " " + std::to_string(row) + " costs " +
            (row == 100 ? e.price : std::to_string(row) + ".00") + "</p>\n";
  return page + e.extra + "</body></html>\n";
}

// The JSON string that starts at text[at], the opening quote, decoded; the
// pages here are ASCII, so every \u escape is one byte.
std::string jsonStringAt(const std::string& text, size_t at) {
  std::string bytes;
  for (size_t i = at + 1; text[i] != '"'; ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    const char e = text[++i];
    if (e == 'u') {
      bytes += static_cast<char>(std::stoi(text.substr(i + 1, 4), nullptr, 16));
      i += 4;
    } else {
      bytes += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
    }
  }
  return bytes;
}

std::string member(const std::string& json, const std::string& name) {
  const size_t at = json.find("\"" + name + "\":");
  if (at == std::string::npos) return "";
  const size_t value = at + name.size() + 3;
  return json[value] == '"' ? jsonStringAt(json, value) : json.substr(value, json.find_first_of(",}", value) - value);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, next - at));
    at = next;
  }
  return lines;
}

// before with the unified diff applied, the plain way; a context or removed
// line that does not match before fails the test.
std::string applied(const std::string& before, const std::string& diff) {
  const std::vector<std::string> old = linesOf(before);
  struct Line {
    char kind;
    std::string text;  // with its "\n", unless a "\ No newline" line follows
  };
  std::string result;
  size_t next = 0;  // of old
  const std::vector<std::string> lines = linesOf(diff);
  for (size_t i = 2; i < lines.size();) {
    size_t from = 0, count = 1;
    const std::regex header("@@ -([0-9]+)(,([0-9]+))? \\+[0-9]+(,[0-9]+)? @@\n");
    std::smatch m;
    EXPECT_TRUE(std::regex_match(lines[i], m, header)) << lines[i];
    if (m.empty()) return "";
    from = std::stoul(m[1]);
    if (m[3].matched) count = std::stoul(m[3]);
    const size_t start = count == 0 ? from : from - 1;
    std::vector<Line> hunk;
    for (++i; i < lines.size() && lines[i].rfind("@@ ", 0) != 0; ++i) {
      if (lines[i][0] == '\\') {
        hunk.back().text.pop_back();
      } else {
        hunk.push_back({lines[i][0], lines[i].substr(1)});
      }
    }
    for (; next < start; ++next) result += old.at(next);
    for (const Line& line : hunk) {
      if (line.kind != '+') {
        EXPECT_EQ(old.at(next++), line.text);
      }
      if (line.kind != '-') result += line.text;
    }
  }
  for (; next < old.size(); ++next) result += old[next];
  return result;
}

std::map<std::string, std::string> pagewatchFiles(const Sandbox& sandbox) {
  std::map<std::string, std::string> files = testing_support::tree(sandbox);
  std::erase_if(files, [](const auto& f) { return f.first.rfind("results", 0) != 0 && f.first.rfind("diff", 0) != 0; });
  return files;
}

TEST(EveryChange, IsShownWithTheDiffFromThePageBeforeWhateverItScored) {
  Sandbox sandbox;
  sandbox.watch("prices\ncat page\n");
  std::vector<Edit> edits(1);
  auto next = [&](auto change) {
    edits.push_back(edits.back());
    change(edits.back());
  };
  next([](Edit& e) { e.price = "12.90"; });
  next([](Edit&) {});
  next([](Edit& e) { e.nonce = "77c0"; });
  next([](Edit& e) { e.date = "4 March"; });
  next([](Edit& e) { e.extra = "<p>A new article on the list</p>\n"; });
  next([](Edit& e) { e.rows = 180; });
  next([](Edit& e) { e.rewritten = 150; });
  next([](Edit& e) { e.extra = std::string("<p>bin\0ary</p>\n", 15); });
  next([](Edit& e) { e.extra.clear(); });
  next([](Edit& e) { e.price = "13.00"; });

  std::vector<std::string> pages;
  for (const Edit& e : edits) pages.push_back(pageOf(e));
  const size_t outage = pages.size();
  pages.push_back("");
  pages.push_back(pageOf(edits.back()));
  edits.back().price = "13.10";
  pages.push_back(pageOf(edits.back()));

  std::string beforeOutage;
  size_t changes = 0, withoutDiff = 0;
  for (size_t step = 0; step < pages.size(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::string before = sandbox.exists("results/prices") ? sandbox.read("results/prices") : "";
    sandbox.write("page", pages[step]);
    const RunOutcome run = sandbox.run();
    ASSERT_EQ(run.status, 0);
    const std::string now = sandbox.read("results/prices");
    const auto files = pagewatchFiles(sandbox);
    const RunOutcome shown = changesOf(sandbox, run.out, "--json --max-lines 0");
    const RunOutcome again = changesOf(sandbox, run.out, "--json --max-lines 0");
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(again.out, shown.out) << "a second call after the same run";
    EXPECT_EQ(pagewatchFiles(sandbox), files) << "the companions wrote into results/ or diff/";
    if (step == 0) continue;
    if (now == before) {
      EXPECT_EQ(shown.out, "");
      continue;
    }
    ++changes;
    const std::string record = testing_support::newestRecord(sandbox.read("diff/prices_diff"));
    if (record.find('\n') + 1 == record.size()) ++withoutDiff;
    if (std::count(shown.out.begin(), shown.out.end(), '\n') != 1) {
      ADD_FAILURE() << "not one page shown: " << run.out << shown.out;
      continue;
    }
    const std::string state = member(shown.out, "state");
    if (step == outage) {
      EXPECT_EQ(state, "emptied");
      beforeOutage = before;
      continue;
    }
    EXPECT_TRUE(state == "changed" || state == "back") << shown.out;
    EXPECT_EQ(applied(step == outage + 1 ? beforeOutage : before, member(shown.out, "diff")), now) << shown.out;
  }
  EXPECT_GE(withoutDiff, 3u) << "the series must hold changes that pagewatch logs without a diff";

  const RunOutcome built = shell(sandbox, "TZ=UTC '" PAGEWATCH_HISTORY_BINARY "'");
  ASSERT_EQ(built.status, 0) << built.err;
  const std::string feed = sandbox.read("history/feed.atom");
  size_t entries = 0;
  for (size_t at = feed.find("<entry>"); at != std::string::npos; at = feed.find("<entry>", at + 1)) ++entries;
  EXPECT_EQ(entries, changes) << "one feed entry per change";
}

}  // namespace
