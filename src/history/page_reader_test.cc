// SPDX-License-Identifier: MIT
#include "history/page_reader.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "history/build_state.h"
#include "history/site_writer.h"
#include "records/record_format.h"
#include "rules/rule_file.h"
#include "support/temp_dir.h"

namespace pagewatch::history {
namespace {

// Checks three parts of a history build: walking a page's log back into unified diffs, writing the
// site's files, and saving and parsing the state kept between builds. For the walk, logOf joins
// diff texts into one log, and walk hands that log and an optional snapshot to a PageReader and
// collects each callback as a Seen, newest change first. The reader cases need no files on disk,
// while the writer case works in a temporary directory and compares what two successive writers
// leave there. The state case serializes a state, parses it back whole and page by page, and
// expects cut or extended text to be refused.
struct Seen {
  size_t j;
  Change change;
  std::string unified;
  bool withContext;
};

// A log of records, one per diff text, stamped a minute apart.
std::string logOf(const std::vector<std::string>& diffs) {
  std::string log;
  // The index becomes the last digit of the minute, so a log can hold at most ten diffs before the
  // stamps go wrong: i = 2 gives 10:02:00, i = 10 would give 10:010:00.
  for (size_t i = 0; i < diffs.size(); ++i)
    log += records::separatorLine("2026 Jan 1 10:0" + std::to_string(i) + ":00") + diffs[i];
  return log;
}

// The companions' log of the page: records stamped as given.
std::string companionLogOf(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string log;
  for (const auto& [stamp, diff] : records) log += records::separatorLine(stamp) + diff;
  return log;
}

std::vector<Seen> walk(const std::vector<std::string>& diffs, std::optional<std::string> snapshot,
                       const std::string& companionLog = "", const std::string& ruleText = "") {
  const PageReader reader("p", "./diff/p_diff", logOf(diffs), companionLog, std::move(snapshot), 0);
  const rules::PageRules rules = rules::parseRules(ruleText).rulesFor("p");
  std::vector<Seen> seen;
  reader.forEachNewestFirst(
      [&](size_t j, const Change& c, std::string_view unified, bool withContext) {
        seen.push_back({j, c, std::string(unified), withContext});
      },
      &rules);
  return seen;
}

TEST(PageReader, ChangesNewestFirstWithContextFromTheSnapshot) {
  // Two runs: c became X, then a became A.
  const std::vector<Seen> seen = walk({"3c3\n< X\n---\n> c\n", "", "1c1\n< A\n---\n> a\n"}, "A\nb\nX\nd\n");
  // Three records give two changes, as the one with an empty diff is not a change. It still counts
  // as a record, so the newest change has j 1 but ordinal 3.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].j, 1u);
  EXPECT_EQ(seen[0].change.ordinal, 3u);
  EXPECT_EQ(seen[0].change.stamp, "2026 Jan 1 10:02:00");
  // In the logged diffs "<" marks the new line and ">" the old one, so the unified form swaps the
  // order. Context comes from undoing diffs from the snapshot: A b X d goes back to a b X d, which
  // is why the older change below shows "a" on its first line.
  EXPECT_EQ(seen[0].unified, "--- p before\n+++ p now\n@@ -1,4 +1,4 @@\n-a\n+A\n b\n X\n d\n");
  EXPECT_EQ(seen[1].unified, "--- p before\n+++ p now\n@@ -1,4 +1,4 @@\n a\n b\n-c\n+X\n d\n");
  EXPECT_TRUE(seen[0].withContext && seen[1].withContext);
  EXPECT_EQ(seen[1].change.kind, ChangeKind::Changed);
  EXPECT_EQ(seen[1].change.added, 1u);
  EXPECT_EQ(seen[1].change.removed, 1u);
}

TEST(PageReader, AHunkThatDoesNotFitEndsTheContext) {
  // The snapshot no longer holds "A" (a change that scored 90 or more).
  const std::vector<Seen> seen = walk({"3c3\n< X\n---\n> c\n", "1c1\n< A\n---\n> a\n"}, "Z\nb\nX\nd\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].withContext);
  EXPECT_FALSE(seen[1].withContext);
  EXPECT_EQ(seen[1].unified, "--- p before\n+++ p now\n@@ -3 +3 @@\n-c\n+X\n");
}

TEST(PageReader, AnOutageAndTheReturn) {
  const std::string emptied = "0a1,2\n> a\n> b\n";
  // Back as before: the emptied record's page equals the page now.
  std::vector<Seen> seen = walk({emptied, "", "1,2d0\n< a\n< b\n"}, "a\nb\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].change.kind, ChangeKind::BackSame);
  EXPECT_EQ(seen[1].change.kind, ChangeKind::Emptied);
  // The emptied record removes lines a and b, so the count is 2, and its unified text is empty
  // instead of listing them.
  EXPECT_EQ(seen[1].change.emptiedLines, 2u);
  EXPECT_EQ(seen[1].unified, "");

  // Back changed: the diff is across the outage, not the whole page.
  seen = walk({emptied, "", "1,2d0\n< a\n< c\n"}, "a\nc\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].change.kind, ChangeKind::Back);
  // Taken alone, the last record only adds a and c. Compared with the a and b lost at the outage,
  // it is one changed line.
  EXPECT_EQ(seen[0].unified, "--- p before\n+++ p now\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n");

  // A first page after an empty one, with no emptied record before: a change.
  seen = walk({"1,2d0\n< a\n< c\n"}, "a\nc\n");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].change.kind, ChangeKind::Changed);
}

// A record cut short by a failed write, as logged; diff's line for binary
// files as a change of its own kind, whose lines diff did not show. Either
// leaves the page before unknown.
TEST(PageReader, ADiffNotInNormalFormatIsShownAsLogged) {
  std::vector<Seen> seen = walk({"1c1\n< b\n---\n> a\n", "1c1\n< c\n"}, "c\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].change.raw);
  EXPECT_EQ(seen[0].change.kind, ChangeKind::Changed);
  EXPECT_EQ(seen[0].unified, "1c1\n< c\n");
  EXPECT_FALSE(seen[1].withContext);

  seen = walk({"1c1\n< b\n---\n> a\n", "Binary files ./results/p_new and ./results/p differ\n"}, "x\0\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].change.kind, ChangeKind::Binary);
  EXPECT_FALSE(seen[0].change.raw);
  EXPECT_EQ(seen[0].unified, "");
  EXPECT_EQ(seen[0].change.added + seen[0].change.removed, 0u);
  EXPECT_FALSE(seen[1].withContext);
}

// a became A, b became B with no diff in pagewatch's log (the companions'
// log holds it, stamped as that run's record, or as the next record's when
// the run left none), c became C: the walk goes through both logs in time
// order, each change with its context.
TEST(PageReader, TheCompanionsRecordsFillTheChain) {
  const std::string a = "1c1\n< A\n---\n> a\n", b = "2c2\n< B\n---\n> b\n", c = "3c3\n< C\n---\n> c\n";
  const struct {
    std::vector<std::string> diffs;
    std::string stamp;
  } cases[] = {{{a, "", c}, "2026 Jan 1 10:01:00"}, {{a, c}, "2026 Jan 1 10:01:00"}};
  for (const auto& [diffs, stamp] : cases) {
    const std::vector<Seen> seen = walk(diffs, "A\nB\nC\n", companionLogOf({{stamp, b}}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].change.ordinal, diffs.size());
    EXPECT_FALSE(seen[0].change.companion);
    EXPECT_EQ(seen[1].j, 1u);
    EXPECT_EQ(seen[1].change.ordinal, 1u);
    EXPECT_TRUE(seen[1].change.companion);
    EXPECT_EQ(seen[1].change.stamp, stamp);
    EXPECT_EQ(seen[1].unified, "--- p before\n+++ p now\n@@ -1,3 +1,3 @@\n A\n-b\n+B\n c\n");
    EXPECT_FALSE(seen[2].change.companion);
    EXPECT_EQ(seen[2].unified, "--- p before\n+++ p now\n@@ -1,3 +1,3 @@\n-a\n+A\n b\n c\n");
    for (const Seen& s : seen) EXPECT_TRUE(s.withContext) << s.j;
  }
}

// diff's line for binary files and the companions' record of the same run,
// with its lines, are one change: the companions'.
TEST(PageReader, ABinaryRecordThatTheCompanionsTellIsOneChange) {
  const std::string binary = "Binary files ./results/p_new and ./results/p differ\n";
  const std::string nul(1, '\0'), exact = "1c1\n< b" + nul + "\n---\n> b\n";
  const std::vector<Seen> seen =
      walk({"1c1\n< b\n---\n> a\n", binary}, "b" + nul + "\n", companionLogOf({{"2026 Jan 1 10:01:00", exact}}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].change.kind, ChangeKind::Changed);
  EXPECT_TRUE(seen[0].change.companion);
  EXPECT_EQ(seen[0].unified, "--- p before\n+++ p now\n@@ -1 +1 @@\n-b\n+b" + nul + "\n");
  EXPECT_TRUE(seen[1].withContext);
  EXPECT_EQ(seen[1].unified, "--- p before\n+++ p now\n@@ -1 +1 @@\n-a\n+b\n");
}

// Under the rules, of each change with both pages known: the newest read
// through the snapshot, an older one from the page rebuilt before it, a
// return across an outage from the page before the outage. Without both
// pages, or with nothing to compare the page with, a change is whole.
TEST(PageReader, ChangesUnderTheRules) {
  // "nonce 1" became "nonce 2" (noise), then "nonce 3" as c became X.
  const std::vector<std::string> twoChanges = {"1c1\n< nonce 2\n---\n> nonce 1\n",
                                               "1c1\n< nonce 3\n---\n> nonce 2\n3c3\n< X\n---\n> c\n"};
  const std::string snapshot = "nonce 3\nb\nX\nd\n";
  const std::vector<std::string> outage = {"0a1,2\n> nonce 1\n> b\n", "", "1,2d0\n< nonce 2\n< b\n"};
  struct Case {
    std::string what;
    std::vector<std::string> diffs;
    std::string snapshot, rules;
    std::vector<Ruling> rulings;  // newest first
    size_t warnings;              // of each ruled change
  };
  const std::vector<Case> cases = {
      {"noise and a change", twoChanges, snapshot, "ignore ^nonce\n", {Ruling::Ruled, Ruling::Noise}, 0},
      {"a rule for another page", twoChanges, snapshot, "page q\nignore ^nonce\n", {Ruling::Whole, Ruling::Whole}, 0},
      {"a rule that no line meets", twoChanges, snapshot, "ignore-space\n", {Ruling::Ruled, Ruling::Ruled}, 0},
      {"a within that matches nothing", twoChanges, snapshot, "within ^<div\n", {Ruling::Ruled, Ruling::Ruled}, 1},
      {"no context", twoChanges, "nonce 3\nb\nZ\nd\n", "ignore ^nonce\n", {Ruling::Whole, Ruling::Whole}, 0},
      {"back across an outage", outage, "nonce 2\nb\n", "ignore ^nonce\n", {Ruling::Noise, Ruling::Whole}, 0},
      {"back, empty since first seen", {"1,2d0\n< a\n< b\n"}, "a\nb\n", "ignore ^a\n", {Ruling::Whole}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<Seen> seen = walk(c.diffs, c.snapshot, "", c.rules);
    ASSERT_EQ(seen.size(), c.rulings.size()) << c.what;
    for (size_t k = 0; k < seen.size(); ++k) {
      EXPECT_EQ(seen[k].change.ruling, c.rulings[k]) << c.what << " " << k;
      const bool ruled = c.rulings[k] != Ruling::Whole;
      EXPECT_EQ(seen[k].change.warnings.size(), ruled ? c.warnings : 0) << c.what << " " << k;
    }
  }
  // The change shows what the rules left, noise the whole change.
  const std::vector<Seen> seen = walk(twoChanges, snapshot, "", "ignore ^nonce\n");
  EXPECT_EQ(seen[0].unified, "--- p before\n+++ p now\n@@ -2,3 +2,3 @@\n b\n-c\n+X\n d\n");
  EXPECT_EQ(seen[0].change.added, 1u);
  EXPECT_EQ(seen[0].change.removed, 1u);
  EXPECT_EQ(seen[1].unified, "--- p before\n+++ p now\n@@ -1,4 +1,4 @@\n-nonce 1\n+nonce 2\n b\n c\n d\n");
  EXPECT_EQ(seen[1].change.added, 1u);
  EXPECT_EQ(seen[1].change.removed, 1u);
  EXPECT_EQ(walk(twoChanges, snapshot, "", "within ^<div\n")[0].change.warnings[0],
            "pagewatch.rules:1: within \"^<div\" matches no line of p before or now: the change is shown whole");
}

TEST(SiteWriter, RewritesOnlyWhatChangesAndRemovesOnlyWhatABuildWrote) {
  testing_support::TempDir dir;
  const std::string out = dir / "site", mark = out + "/" + std::string(MarkName);
  struct stat before {
  }, after{};
  {
    SiteWriter writer(out);
    EXPECT_FALSE(writer.claim(std::nullopt, std::nullopt));
    EXPECT_FALSE(writer.put("index.html", "one"));
    EXPECT_FALSE(writer.put("page-a.1.html", "a"));
    EXPECT_FALSE(writer.put("page-b.1.html", "b"));
    EXPECT_FALSE(writer.put(std::string(EarlierStateName), "a state, as an earlier version kept it here"));
    EXPECT_FALSE(writer.finish());
  }
  testing_support::writeText(out + "/.page-b.1.html.tmp", "left by a build cut short");
  for (const char* theirs : {"/.page-c.1.html.tmp", "/page-c.1.html", "/notes.txt"})
    testing_support::writeText(out + theirs, "the operator's");
  ASSERT_EQ(::stat((out + "/index.html").c_str(), &before), 0);
  {
    SiteWriter writer(out);
    EXPECT_FALSE(writer.claim(testing_support::readText(mark), std::nullopt));
    EXPECT_FALSE(writer.put("index.html", "one"));
    EXPECT_FALSE(writer.put("page-a.1.html", "a, longer"));
    EXPECT_EQ(writer.written(), 1u);
    EXPECT_FALSE(writer.finish());
  }
  ASSERT_EQ(::stat((out + "/index.html").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(testing_support::readText(out + "/page-a.1.html"), "a, longer");
  for (const char* gone : {"/page-b.1.html", "/.page-b.1.html.tmp", "/.pagewatch-history-state"})
    EXPECT_NE(::access((out + gone).c_str(), F_OK), 0);
  for (const char* theirs : {"/.page-c.1.html.tmp", "/page-c.1.html", "/notes.txt"})
    EXPECT_EQ(testing_support::readText(out + theirs), "the operator's") << theirs;

  // A mark that is not as a build wrote it still marks the directory, but
  // names nothing to remove.
  std::string damaged = testing_support::readText(mark);
  damaged[damaged.find("page-a")] = 'P';
  {
    SiteWriter writer(out);
    EXPECT_FALSE(writer.claim(damaged, std::nullopt));
    EXPECT_FALSE(writer.put("index.html", "one"));
    EXPECT_FALSE(writer.finish());
  }
  EXPECT_EQ(testing_support::readText(out + "/page-a.1.html"), "a, longer");
}

TEST(SiteWriter, TakesOnlyADirectoryThatABuildMadeOrThatIsEmpty) {
  testing_support::TempDir dir;
  testing_support::writeText(dir / "notes.txt", "the operator's");
  SiteWriter foreign(dir.path());
  EXPECT_EQ(
      foreign.claim(std::nullopt, std::nullopt),
      dir.path().string() + ": not empty and not made by pagewatch-history; give --out a new or an empty directory");
  EXPECT_NE(::access((dir / std::string(MarkName)).c_str(), F_OK), 0);
  // A state that an earlier version kept there makes it a build's, and is
  // removed as one of the builds' files; the rest stays.
  const std::string earlier(EarlierStateName);
  testing_support::writeText(dir / earlier, "pagewatch-history state 4\n");
  EXPECT_FALSE(foreign.claim(std::nullopt, earlier));
  EXPECT_EQ(::access((dir / std::string(MarkName)).c_str(), F_OK), 0);
  EXPECT_FALSE(foreign.finish());
  EXPECT_NE(::access((dir / earlier).c_str(), F_OK), 0);
  EXPECT_EQ(testing_support::readText(dir / "notes.txt"), "the operator's");

  SiteWriter nowhere(dir / "missing/site");
  EXPECT_EQ(nowhere.claim(std::nullopt, std::nullopt).value_or("").rfind("cannot write ", 0), 0u);
}

TEST(BuildState, RoundTripsAndRefusesWhatItDidNotWriteWhole) {
  BuildState state{"100 50 \n/work", {}};
  PageBuildState page;
  page.name = std::string("odd\0name\xff", 9);
  page.logSize = 5'000'000'000ULL;
  page.logTime = 1'767'225'600'123'456'789;
  page.logHash = ~0ULL;
  page.companionLogSize = 77;
  page.companionLogTime = 1'767'225'600'000'000'002;
  page.companionLogHash = 1ULL << 63;
  page.hasSnapshot = true;
  page.snapshotHash = 12345;
  page.rulesHash = 678;
  page.newestStamp = "2026 Jan 1 10:03:00";
  Change c{};
  c.ordinal = 3, c.stamp = "2026 Jan 1 10:02:00", c.time = 1767261720, c.kind = ChangeKind::Emptied;
  c.removed = c.emptiedLines = 15, c.raw = true, c.companion = true;
  page.changes = {c, c};
  page.changes[1].ruling = Ruling::Noise;
  page.changes[1].warnings = {"pagewatch.rules:2: within", ""};
  page.parts = {{.inode = 1234567, .size = 89, .changed = 1'767'225'600'000'000'001}};
  page.feedDiffs = {{1, {"+entry\n", 3}}};
  state.pages = {page, PageBuildState{}};
  const std::string text = serialize(state);
  const std::optional<BuildState> back = parseState(text);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->pages.size(), 2u);
  EXPECT_EQ(back->key, state.key);
  const PageBuildState& p = back->pages[0];
  EXPECT_EQ(p.name, page.name);
  EXPECT_EQ(p.logSize, page.logSize);
  EXPECT_EQ(p.logTime, page.logTime);
  EXPECT_EQ(p.logHash, page.logHash);
  EXPECT_EQ(p.companionLogSize, page.companionLogSize);
  EXPECT_EQ(p.companionLogTime, page.companionLogTime);
  EXPECT_EQ(p.companionLogHash, page.companionLogHash);
  EXPECT_EQ(p.rulesHash, page.rulesHash);
  EXPECT_EQ(p.newestStamp, page.newestStamp);
  ASSERT_EQ(p.changes.size(), 2u);
  EXPECT_EQ(p.changes[1].stamp, c.stamp);
  EXPECT_EQ(p.changes[1].time, c.time);
  EXPECT_EQ(p.changes[1].kind, ChangeKind::Emptied);
  EXPECT_EQ(p.changes[1].emptiedLines, 15u);
  EXPECT_TRUE(p.changes[1].raw);
  EXPECT_TRUE(p.changes[1].companion);
  EXPECT_EQ(p.changes[0].ruling, Ruling::Whole);
  EXPECT_EQ(p.changes[1].ruling, Ruling::Noise);
  EXPECT_EQ(p.changes[1].warnings, page.changes[1].warnings);
  EXPECT_EQ(p.parts, page.parts);
  EXPECT_EQ(p.feedDiffs, page.feedDiffs);
  EXPECT_EQ(serialize(*back), text);
  EXPECT_TRUE(isBuildState(text));
  EXPECT_TRUE(isBuildState("pagewatch-history state 4\n"));

  // Every bit of the text is under a hash.
  for (size_t bit = 0; bit < text.size() * 8; ++bit) {
    std::string flipped = text;
    flipped[bit / 8] ^= static_cast<char>(1 << (bit % 8));
    EXPECT_FALSE(parseState(flipped)) << bit;
  }
  for (size_t cut = 0; cut < text.size(); ++cut) EXPECT_FALSE(parseState(text.substr(0, cut))) << cut;
  EXPECT_FALSE(parseState(text + "x"));
  EXPECT_FALSE(parseState(""));

  // Read page by page, a page's state stands apart: one that is damaged is
  // refused alone.
  const std::optional<SavedState> saved = indexState(text);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->pages.size(), 2u);
  EXPECT_EQ(saved->pages[0].name, page.name);
  ASSERT_TRUE(parsePage(saved->pages[0]));
  EXPECT_EQ(parsePage(saved->pages[0])->changes.size(), 2u);
  const size_t blockAt = text.find("+entry");
  std::string damaged = text;
  damaged[blockAt] ^= 1;
  const std::optional<SavedState> savedDamaged = indexState(damaged);
  ASSERT_TRUE(savedDamaged);
  EXPECT_FALSE(parsePage(savedDamaged->pages[0]));
  EXPECT_TRUE(parsePage(savedDamaged->pages[1]));
}

}  // namespace
}  // namespace pagewatch::history
