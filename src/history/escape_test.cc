// SPDX-License-Identifier: MIT
#include "history/escape.h"

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "history/feed.h"
#include "history/file_names.h"
#include "history/word_marks.h"
#include "support/markup_check.h"
#include "workdir/paths.h"

namespace pagewatch::history {
namespace {

// Checks the functions that turn page names, page text and changes into escaped text, file names,
// word marks and feed content. They are called directly on values built in memory, and the results
// are compared with exact strings, offsets or times. The tests share no state, and those of the
// feed start from a value-initialized Change and set the fields their case is about.
TEST(Escape, MarkupControlsAndInvalidUtf8) {
  struct Case {
    std::string in, html, xml;
  };
  // E2 82 begins a valid character, so the two bytes give one U+FFFD; A0 may not follow ED, so a
  // coded surrogate gives three. The string with a NUL needs its length, 5, or it would end after
  // "a". Its expected text is split before "b", which would otherwise be read as another hex digit
  // of the escape before it.
  const Case cases[] = {
      {"plain text\tand\nlines", "plain text\tand\nlines", "plain text\tand\nlines"},
      {"<script>a&b</script>", "&lt;script&gt;a&amp;b&lt;/script&gt;", "&lt;script&gt;a&amp;b&lt;/script&gt;"},
      {"x=\"1\" y='2'", "x=&quot;1&quot; y=&#39;2&#39;", "x=&quot;1&quot; y=&#39;2&#39;"},
      {"cr\r nul", "cr\xE2\x90\x8D nul", "cr nul"},
      {std::string("a\0b\x1b\x7f", 5),
       "a\xE2\x90\x80"
       "b\xE2\x90\x9B\xE2\x90\xA1",
       "ab"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xff", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"\xC3", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},                              // cut short at the end
      {"\xE2\x82x", "\xEF\xBF\xBDx", "\xEF\xBF\xBDx"},                       // one U+FFFD per maximal subpart
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xEF\xBF\xBE!", "\xEF\xBF\xBE!", "!"},               // U+FFFE, no character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped(c.in), c.html) << c.in;
    EXPECT_EQ(escaped(c.in, Controls::Drop), c.xml) << c.in;
  }
}

TEST(FileNames, SafeAndOneToOne) {
  // The escape character "_" is itself escaped, as _5F, so the name "a_2F" cannot get the stem of
  // "a/". Capitals are escaped too, so "News" and "news" differ in more than case.
  const std::pair<std::string, std::string> cases[] = {
      {"news", "page-news"},    {"", "page-"},           {"a/b", "page-a_2Fb"},
      {"..", "page-_2E_2E"},    {"News", "page-_4Eews"}, {"two words\r", "page-two_20words_0D"},
      {"\xff_", "page-_FF_5F"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(workdir::pageStem(name), stem);
  EXPECT_EQ(pageFileName("page-news", 3), "page-news.3.html");

  std::set<std::string> stems;
  // The two names of 300 bytes share their first 299, so cutting a long name short is not enough
  // to keep them apart. Escaped at three characters each, 200 slashes would take 600.
  const std::string names[] = {"a",
                               "A",
                               "a/",
                               "a_2F",
                               "a.1",
                               "a-1",
                               std::string(300, 'x'),
                               std::string(299, 'x') + "y",
                               std::string(200, '/'),
                               std::string(201, '/')};
  for (const std::string& name : names) {
    const std::string stem = workdir::pageStem(name);
    EXPECT_TRUE(stems.insert(stem).second) << name;
    // Part 1000000 adds 13 characters, ".1000000.html", so a stem may have at most 242 for the
    // name to fit the usual limit of 255 bytes.
    EXPECT_LE(pageFileName(stem, 1000000).size(), 255u);
    EXPECT_EQ(stem.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_~ABCDEF"), std::string::npos);
  }
}

TEST(WordMarks, MarksTheWordsThatDiffer) {
  // The ranges are byte offsets with the end excluded: "28" stands at 24 and 25, and the full stop
  // at 26 stays unmarked.
  const WordMarks marks = markChangedWords("Readings taken at 11:22:28.", "Readings taken at 11:22:29.");
  EXPECT_EQ(marks.before, (std::vector<ByteRange>{{24, 26}}));
  EXPECT_EQ(marks.after, (std::vector<ByteRange>{{24, 26}}));

  const WordMarks inserted = markChangedWords("a b c", "a b x c");
  EXPECT_TRUE(inserted.before.empty());
  EXPECT_EQ(inserted.after, (std::vector<ByteRange>{{4, 6}}));

  // Lines with little in common are changed whole: no marks.
  const WordMarks whole = markChangedWords("completely different", "nothing shared here");
  EXPECT_TRUE(whole.before.empty() && whole.after.empty());
  EXPECT_TRUE(markChangedWords("same", "same").before.empty());
}

TEST(WordMarks, LongLinesStayLinear) {
  std::string a, b;
  for (int i = 0; i < 100000; ++i) a += "w" + std::to_string(i) + " ", b += "w" + std::to_string(i * 7) + " ";
  a += "tail", b += "tail";
  const WordMarks marks = markChangedWords("head " + a, "head " + b);
  ASSERT_EQ(marks.before.size() + marks.after.size(), 0u);  // too little shared: no marks
  // The first ten bytes of a end inside its fourth word, so "w3" becomes "w!3": one changed word
  // in two long lines that are otherwise equal.
  const WordMarks middle = markChangedWords("head " + a + " x", "head " + a.substr(0, 10) + "!" + a.substr(10) + " x");
  EXPECT_FALSE(middle.after.empty());
}

TEST(Feed, ADiffIsCutAt200LinesWithALinkToTheWhole) {
  std::string unified = "--- p before\n+++ p now\n@@ -0,0 +1,300 @@\n";
  for (int i = 0; i < 300; ++i) unified += "+line " + std::to_string(i) + "\n";
  Change change{};
  change.kind = ChangeKind::Changed;
  change.added = 300;
  const std::string content = entryContent(change, feedDiffOf(change, unified), "page-p.1.html#r2", "./diff/p_diff");
  size_t lines = 0;
  for (size_t at = 0; (at = content.find("<span class=\"", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 200u);
  EXPECT_NE(content.find("+line 198<"), std::string::npos);
  EXPECT_EQ(content.find("+line 199<"), std::string::npos);
  EXPECT_NE(content.find("<a href=\"page-p.1.html#r2\">101 more lines: the whole change in its history</a>"),
            std::string::npos);
  EXPECT_EQ(testing_support::markupProblem("<div>" + content + "</div>"), "");
}

// Every id a UUID of version 8 with RFC 9562's variant, whatever bits the
// hashes give those places.
TEST(Feed, IdsAreStableApartAndValidUuids) {
  Change a{};
  a.ordinal = 7, a.stamp = "2026 Jan 1 10:00:00";
  Change b = a;
  b.ordinal = 8;
  EXPECT_EQ(entryId("news", a), entryId("news", a));
  EXPECT_NE(entryId("news", a), entryId("news", b));
  EXPECT_NE(entryId("news", a), entryId("weather", a));
  const std::regex uuid("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> ids;
  // A random id would match the pattern about once in 64 times, 1 in 16 for the version and 1 in 4
  // for the variant, so 64 matches are no accident.
  for (size_t ordinal = 1; ordinal <= 64; ++ordinal) {
    a.ordinal = ordinal;
    ids.insert(entryId("news", a));
    EXPECT_TRUE(std::regex_match(entryId("news", a), uuid)) << entryId("news", a);
  }
  EXPECT_EQ(ids.size(), 64u);
}

TEST(Feed, TheTitleNamesThePages) {
  const struct {
    std::vector<std::string_view> names;
    std::string title;
  } cases[] = {
      {{}, "Changes of no page"},
      {{"news"}, "Changes of news"},
      {{"news", "shop"}, "Changes of news and shop"},
      {{"news", "shop", "blog"}, "Changes of news, shop and blog"},
      {{"news", "shop", "blog", "tides"}, "Changes of news, shop, blog and 1 more"},
      {{"news", "shop", "blog", "tides", "ferry"}, "Changes of news, shop, blog and 2 more"},
  };
  for (const auto& c : cases) EXPECT_EQ(feedTitle(c.names), c.title);
}

// A change's entry changes when a newer binary or raw change takes away
// the page it is shown against: the oldest such one dates it.
TEST(Feed, AnEntryIsUpdatedByTheChangeThatTookItsPageAway) {
  std::vector<Change> changes(5);
  for (size_t j = 0; j < changes.size(); ++j) changes[j].time = static_cast<std::time_t>(100 * (j + 1));
  changes[2].kind = ChangeKind::Binary;
  changes[4].raw = true;
  // Changes 0 and 1 take the time of change 2, not that of change 4, as the search stops at the
  // first one shown as logged.
  const std::time_t updated[] = {300, 300, 300, 500, 500};  // one shown as logged keeps its own
  for (size_t j = 0; j < changes.size(); ++j) EXPECT_EQ(entryUpdated(changes, j), updated[j]) << j;
}

}  // namespace
}  // namespace pagewatch::history
